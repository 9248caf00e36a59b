// Fuzz target for image decoding: the core's checks of the encoded data and
// the platform decoder behind them (gdk-pixbuf on Linux).
//
// Input: the encoded image. A PNG is decoded twice: as it is, and with every
// chunk's CRC made right, so that mutations reach the decoder past the
// core's CRC check. Checks, besides the sanitizers:
//  - decoding ends with an image or an error value with a text;
//  - a decoded image has width * height * 4 bytes, within the limit, and the
//    size that the checked data declared (for every format but icons, whose
//    entries may differ from their directory).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include <glib.h>
#include <zlib.h>

#include "image_gtk.h"
#include "shell/image_format.h"

namespace {

constexpr std::size_t k_limit = 1024 * 1024;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The PNG with each whole chunk's CRC recomputed, as far as chunks go.
std::vector<std::uint8_t> with_right_crcs(std::span<const std::uint8_t> png) {
    std::vector<std::uint8_t> out(png.begin(), png.end());
    std::size_t at = 8;
    while (out.size() - at >= 12) {
        std::size_t length = std::size_t{out[at]} << 24 | std::size_t{out[at + 1]} << 16 |
                             std::size_t{out[at + 2]} << 8 | out[at + 3];
        if (length > out.size() - at - 12) break;
        auto crc = crc32(0, out.data() + at + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i)
            out[at + 8 + length + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return out;
}

void check_one(std::span<const std::uint8_t> encoded) {
    auto checked = shell::check_encoded_image(encoded, k_limit);
    auto image = shell::gtk::decode_image(encoded, k_limit);
    if (!image) {
        if (image.error().message.empty()) finding("an error without a text");
        return;
    }
    if (!checked) finding("decoded although the checks refused the data");
    if (image->width == 0 || image->height == 0) finding("an image without pixels");
    if (image->rgba.size() != std::size_t{image->width} * image->height * 4)
        finding("pixels of the wrong count");
    if (image->rgba.size() > k_limit) finding("an image over the limit");
    if (checked->format != shell::EncodedFormat::Ico &&
        (image->width != checked->width || image->height != checked->height))
        finding("a size other than the data declared");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A decoder that complains of sizes the checks let through is a finding.
    g_log_set_handler(
        "GdkPixbuf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
            std::fprintf(stderr, "gdk-pixbuf: %s\n", message);
            finding("a gdk-pixbuf complaint");
        },
        nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> encoded(data, size);
    check_one(encoded);
    auto format = shell::sniff_format(encoded);
    if (format && *format == shell::EncodedFormat::Png) check_one(with_right_crcs(encoded));
    return 0;
}
