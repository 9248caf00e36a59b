#pragma once

// The encoded image formats that the image module accepts, told apart by
// their first bytes and checked for what can be seen without decoding them,
// so that every platform hands its decoder the same set of inputs and
// refuses the same truncated, oversized and malformed ones.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/result.h"

namespace shell {

enum class EncodedFormat { Png, Jpeg, Ico, Bmp, Gif };

// Fails with ErrorCode::InvalidInput for empty data and ErrorCode::Unsupported
// for data of any other format.
Result<EncodedFormat> sniff_format(std::span<const std::uint8_t> encoded);

// What a platform decoder is handed: the format to decode as and the bytes.
struct EncodedImage {
    EncodedFormat format = EncodedFormat::Png;
    std::uint32_t width = 0;  // as the data declares it
    std::uint32_t height = 0;
    std::span<const std::uint8_t> original;
    std::vector<std::uint8_t> rewritten;  // a one-entry icon, when the chosen entry is a bitmap

    std::span<const std::uint8_t> bytes() const {
        return rewritten.empty() ? original : std::span<const std::uint8_t>(rewritten);
    }
};

// Sniffs the format and checks the structure that decoders differ on:
//   PNG: every chunk whole with a right CRC, IHDR first, IDAT, IEND;
//   JPEG: a frame header before the scan, and the end marker after it;
//   BMP: the header, and the pixel rows of an uncompressed bitmap present;
//   GIF: every block whole up to the trailer, and images of at least one
//   pixel;
//   ICO: every entry inside the data. Of an icon's entries the largest (then
//   the deepest, then the first) is the one decoded: a PNG entry as a PNG,
//   a bitmap entry as an icon of that entry alone.
// A declared size of zero is ErrorCode::InvalidInput, one of more than
// `max_rgba_bytes` of RGBA (width * height * 4) ErrorCode::TooLarge, both
// before any pixel is decoded; anything truncated or malformed is
// ErrorCode::InvalidInput.
Result<EncodedImage> check_encoded_image(std::span<const std::uint8_t> encoded, std::size_t max_rgba_bytes);

// The largest image the image module holds, in bytes of RGBA
// (width * height * 4): 4 MiB, 1024 x 1024 pixels. Pixels cross the bridge
// as JSON lists of numbers, several bytes of text for each byte.
inline constexpr std::size_t k_max_image_bytes = 4 * 1024 * 1024;
// The largest encoded image that from_bytes and from_path read.
inline constexpr std::size_t k_max_encoded_image_bytes = 8 * 1024 * 1024;

}  // namespace shell
