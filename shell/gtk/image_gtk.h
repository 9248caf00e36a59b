#pragma once

// The Linux image decoder (gdk-pixbuf), apart from the rest of the backend so
// that the fuzz target can link it alone.

#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/context.h"
#include "shell/image_format.h"
#include "shell/result.h"

namespace shell::gtk {

// What Backend::decode_image promises.
Result<Image> decode_image(std::span<const std::uint8_t> encoded, std::size_t max_rgba_bytes);

}  // namespace shell::gtk
