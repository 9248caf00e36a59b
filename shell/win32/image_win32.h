#pragma once

// The Windows image decoder (WIC), apart from the rest of the backend so that
// a test program can link it alone.

#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/context.h"
#include "shell/image_format.h"
#include "shell/result.h"

namespace shell::win32 {

// What Backend::decode_image promises.
Result<Image> decode_image(std::span<const std::uint8_t> encoded, std::size_t max_rgba_bytes);

}  // namespace shell::win32
