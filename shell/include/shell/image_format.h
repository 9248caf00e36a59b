#pragma once

// The encoded image formats that the image module accepts, told apart by
// their first bytes, so that every platform hands the same set to its
// decoder and no other decoder of the platform is ever reached.

#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/result.h"

namespace shell {

enum class EncodedFormat { Png, Jpeg, Ico, Bmp, Gif };

// Fails with ErrorCode::InvalidInput for empty data and ErrorCode::Unsupported
// for data of any other format.
Result<EncodedFormat> sniff_format(std::span<const std::uint8_t> encoded);

// The largest image the image module holds, in bytes of RGBA
// (width * height * 4): 4 MiB, 1024 x 1024 pixels. Pixels cross the bridge
// as JSON lists of numbers, several bytes of text for each byte.
inline constexpr std::size_t k_max_image_bytes = 4 * 1024 * 1024;
// The largest encoded image that from_bytes and from_path read.
inline constexpr std::size_t k_max_encoded_image_bytes = 8 * 1024 * 1024;

}  // namespace shell
