// The default window icon: the program's own icon group 32512, loaded at the
// system's large icon size and read back as RGBA.

#include <windows.h>

#include <algorithm>
#include <vector>

#include "shell/platform.h"

namespace shell {

namespace {

constexpr WORD k_icon_group = 32512;

// Reads `bitmap` as 32-bit pixels, rows from top to bottom. Fails unless every
// row was read.
bool read_pixels(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& out) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS);
    return rows == height;
}

std::optional<Image> icon_to_image(HICON icon, int width, int height) {
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts)) return std::nullopt;
    std::optional<Image> image;
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<std::uint8_t> colour;
    if (dc && parts.hbmColor && read_pixels(dc, parts.hbmColor, width, height, colour)) {
        // The bitmap is blue, green, red, alpha; the image is red, green, blue, alpha.
        for (std::size_t i = 0; i < colour.size(); i += 4) std::swap(colour[i], colour[i + 2]);
        bool has_alpha = false;
        for (std::size_t i = 3; i < colour.size(); i += 4) has_alpha = has_alpha || colour[i] != 0;
        bool ok = true;
        if (!has_alpha) {
            // No transparency in the colour bitmap: the mask says which pixels
            // show (black, 0) and which do not (white).
            std::vector<std::uint8_t> mask;
            ok = parts.hbmMask && read_pixels(dc, parts.hbmMask, width, height, mask);
            for (std::size_t i = 0; ok && i < colour.size(); i += 4) colour[i + 3] = mask[i] ? 0 : 255;
        }
        if (ok) image = Image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(colour)};
    }
    if (dc) DeleteDC(dc);
    if (parts.hbmColor) DeleteObject(parts.hbmColor);
    if (parts.hbmMask) DeleteObject(parts.hbmMask);
    return image;
}

}  // namespace

// Any failure leaves the icon absent. There is no logger to tell: windows
// then simply get no icon of their own.
std::optional<Image> load_default_window_icon() {
    int width = GetSystemMetrics(SM_CXICON);
    int height = GetSystemMetrics(SM_CYICON);
    if (width < 1) width = 32;
    if (height < 1) height = 32;

    HMODULE module = GetModuleHandleW(nullptr);
    if (!module) return std::nullopt;
    // Exactly the wanted size: the system picks the nearest image and scales it.
    auto icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(k_icon_group), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (!icon) return std::nullopt;
    auto image = icon_to_image(icon, width, height);
    DestroyIcon(icon);
    return image;
}

}  // namespace shell
