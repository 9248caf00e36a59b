#include "shell/image_format.h"

#include <algorithm>
#include <array>

namespace shell {

namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> data, const std::array<std::uint8_t, N>& magic) {
    return data.size() >= N && std::equal(magic.begin(), magic.end(), data.begin());
}

constexpr std::array<std::uint8_t, 8> k_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 3> k_jpeg = {0xFF, 0xD8, 0xFF};
// An icon directory: reserved 0, type 1 (icon).
constexpr std::array<std::uint8_t, 4> k_ico = {0, 0, 1, 0};
constexpr std::array<std::uint8_t, 2> k_bmp = {'B', 'M'};
constexpr std::array<std::uint8_t, 4> k_gif = {'G', 'I', 'F', '8'};

}  // namespace

Result<EncodedFormat> sniff_format(std::span<const std::uint8_t> encoded) {
    if (encoded.empty()) return fail(ErrorCode::InvalidInput, "the image data is empty");
    if (starts_with(encoded, k_png)) return EncodedFormat::Png;
    if (starts_with(encoded, k_jpeg)) return EncodedFormat::Jpeg;
    if (starts_with(encoded, k_ico)) return EncodedFormat::Ico;
    if (starts_with(encoded, k_bmp)) return EncodedFormat::Bmp;
    if (starts_with(encoded, k_gif)) return EncodedFormat::Gif;
    return fail(ErrorCode::Unsupported, "the image data is not PNG, JPEG, ICO, BMP or GIF");
}

}  // namespace shell
