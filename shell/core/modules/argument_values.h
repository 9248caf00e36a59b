#pragma once

// Argument readers beside those of modules/arguments.h, for the image and
// menu modules: flags, numbers inside lists and lists of bytes. Errors read
// the same way: "Command new needs the argument rgba, a list of bytes ...".

#include <cstdint>
#include <vector>

#include "modules/arguments.h"

namespace shell::args {

Result<bool> boolean(const CommandCall& call, std::string_view key);

// `value` (the argument `key`, or one element of it) as a whole number from
// 0 to `max`.
Result<std::uint64_t> integer_value(const CommandCall& call, std::string_view key, const nlohmann::json& value,
                                    std::uint64_t max);

// A list of whole numbers from 0 to 255; more than `max_size` of them is
// TooLarge.
Result<std::vector<std::uint8_t>> bytes(const CommandCall& call, std::string_view key, std::size_t max_size);

}  // namespace shell::args
