// The default window icon: the largest of the icon PNGs compiled into the
// program, decoded from memory by gdk-pixbuf.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>

#include "backend.h"
#include "window_icons.h"

namespace shell::backend {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// RGBA rows, top to bottom, from any 8-bit RGB or RGBA pixbuf.
std::optional<Image> to_image(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return std::nullopt;
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return std::nullopt;
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    Image image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    image.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* p = row + x * channels;
            image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guint8{255}});
        }
    }
    return image;
}

std::optional<Image> decode_png(std::string_view bytes) {
    std::unique_ptr<GdkPixbufLoader, ObjectUnref> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return std::nullopt;
    bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                           bytes.size(), nullptr);
    bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed) return std::nullopt;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (!pixbuf) return std::nullopt;
    return to_image(pixbuf);
}

}  // namespace

std::optional<Image> load_default_window_icon() {
    std::optional<Image> best;
    for (auto& [name, bytes] : window_icons::k_embedded_files) {
        auto image = decode_png(bytes);
        if (image && (!best || image->width * image->height > best->width * best->height)) best = std::move(image);
    }
    return best;
}

}  // namespace shell::backend
