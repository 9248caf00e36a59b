// Fuzz target for image decoding: the core's checks of the encoded data and
// the platform decoder behind them (gdk-pixbuf on Linux).
//
// Input: the encoded image. Checks, besides the sanitizers:
//  - decoding ends with an image or an error value with a text;
//  - a decoded image has width * height * 4 bytes, within the limit, and the
//    size that the checked data declared (for every format but icons, whose
//    entries may differ from their directory).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "image_gtk.h"
#include "shell/image_format.h"

namespace {

constexpr std::size_t k_limit = 1024 * 1024;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> encoded(data, size);
    auto checked = shell::check_encoded_image(encoded, k_limit);
    auto image = shell::gtk::decode_image(encoded, k_limit);
    if (!image) {
        if (image.error().message.empty()) finding("an error without a text");
        return 0;
    }
    if (!checked) finding("decoded although the checks refused the data");
    if (image->width == 0 || image->height == 0) finding("an image without pixels");
    if (image->rgba.size() != std::size_t{image->width} * image->height * 4)
        finding("pixels of the wrong count");
    if (image->rgba.size() > k_limit) finding("an image over the limit");
    if (checked->format != shell::EncodedFormat::Ico &&
        (image->width != checked->width || image->height != checked->height))
        finding("a size other than the data declared");
    return 0;
}
