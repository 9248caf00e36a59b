// Image decoding with gdk-pixbuf, after the core's checks of the encoded
// data, fed in pieces so that an image over the size limit is refused as soon
// as its header has been read. The loaders leave rows they never received
// blank without an error, so the rows they report as done are counted.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image_gtk.h"

namespace shell::gtk {

namespace {

constexpr std::size_t k_piece = 16 * 1024;

struct Prepared {
    std::size_t max_bytes = 0;
    bool refused = false;
    std::string reason;
    std::vector<bool> rows_done;
};

void on_area_updated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
    auto& rows = static_cast<Prepared*>(data)->rows_done;
    for (gint row = std::max(y, 0); row < y + height && static_cast<std::size_t>(row) < rows.size(); ++row)
        rows[static_cast<std::size_t>(row)] = true;
}

void on_size_prepared(GdkPixbufLoader*, gint width, gint height, gpointer data) {
    auto& prepared = *static_cast<Prepared*>(data);
    if (width <= 0 || height <= 0) {
        prepared.refused = true;
        prepared.reason = "the image has no pixels";
        return;
    }
    auto bytes = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4;
    if (bytes > prepared.max_bytes) {
        prepared.refused = true;
        prepared.reason = "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels, more than the limit of " + std::to_string(prepared.max_bytes) +
                          " bytes of RGBA";
        return;
    }
    prepared.rows_done.assign(static_cast<std::size_t>(height), false);
}

const char* loader_type(EncodedFormat format) {
    switch (format) {
        case EncodedFormat::Png:
            return "png";
        case EncodedFormat::Jpeg:
            return "jpeg";
        case EncodedFormat::Ico:
            return "ico";
        case EncodedFormat::Bmp:
            return "bmp";
        case EncodedFormat::Gif:
            return "gif";
    }
    return "png";
}

Result<Image> to_image(GdkPixbuf* pixbuf) {
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || (channels != 3 && channels != 4) ||
        width <= 0 || height <= 0)
        return fail(ErrorCode::InvalidInput,
                    "the decoder gave pixels of a layout this program does not read");
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    auto* out = image.rgba.data();
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, out += 4) {
            const guint8* pixel = row + static_cast<std::ptrdiff_t>(x) * channels;
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            out[3] = channels == 4 ? pixel[3] : 255;
        }
    }
    return image;
}

}  // namespace

Result<Image> decode_image(std::span<const std::uint8_t> encoded, std::size_t max_rgba_bytes) {
    SHELL_TRY_ASSIGN(const auto checked, check_encoded_image(encoded, max_rgba_bytes));
    encoded = checked.bytes();

    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loader_type(checked.format), &error);
    if (!loader) {
        std::string text = std::string("no decoder for the image: ") + (error ? error->message : "");
        if (error) g_error_free(error);
        return fail(ErrorCode::Unsupported, std::move(text));
    }
    Prepared prepared;
    prepared.max_bytes = max_rgba_bytes;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &prepared);
    g_signal_connect(loader, "area-updated", G_CALLBACK(on_area_updated), &prepared);

    std::string failure;
    for (std::size_t at = 0; at < encoded.size() && !prepared.refused; at += k_piece) {
        std::size_t count = std::min(k_piece, encoded.size() - at);
        if (!gdk_pixbuf_loader_write(loader, encoded.data() + at, count, &error)) {
            failure = error ? error->message : "the decoder refused the data";
            g_clear_error(&error);
            break;
        }
    }
    // Closing also reports data that ended early.
    gboolean closed =
        gdk_pixbuf_loader_close(loader, failure.empty() && !prepared.refused ? &error : nullptr);
    if (!closed && failure.empty() && !prepared.refused) {
        failure = error ? error->message : "the image data ended early";
        g_clear_error(&error);
    }
    Result<Image> result = fail(ErrorCode::InvalidInput, "the image cannot be decoded");
    if (prepared.refused) {
        result = fail(
            prepared.reason.starts_with("the image has no") ? ErrorCode::InvalidInput : ErrorCode::TooLarge,
            prepared.reason);
    } else if (!failure.empty()) {
        result = fail(ErrorCode::InvalidInput, "the image cannot be decoded: " + failure);
    } else if (std::ranges::find(prepared.rows_done, false) != prepared.rows_done.end()) {
        result =
            fail(ErrorCode::InvalidInput, "the image cannot be decoded: the decoder did not reach every row");
    } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        // An icon's entries can differ from the size its header announced.
        auto bytes = static_cast<unsigned long long>(gdk_pixbuf_get_width(pixbuf)) *
                     static_cast<unsigned long long>(gdk_pixbuf_get_height(pixbuf)) * 4;
        if (bytes > max_rgba_bytes)
            result = fail(ErrorCode::TooLarge, "the decoded image is larger than the limit of " +
                                                   std::to_string(max_rgba_bytes) + " bytes of RGBA");
        else
            result = to_image(pixbuf);
    }
    g_object_unref(loader);
    return result;
}

}  // namespace shell::gtk
