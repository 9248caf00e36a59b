#pragma once

// Reading a command's arguments: each reader names the argument and the type
// it wants in its error, so that a page sees what it got wrong.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/command_module.h"

namespace shell::arguments {

// The argument `name`, or nothing when the page left it out or sent null.
const nlohmann::json* optional(const CommandCall& call, std::string_view name);

Result<std::string> string(const CommandCall& call, std::string_view name);
Result<bool> boolean(const CommandCall& call, std::string_view name);
// A whole number from 0 to `max`.
Result<std::uint64_t> count(const CommandCall& call, std::string_view name, std::uint64_t max);
Result<std::uint64_t> count_value(const CommandCall& call, std::string_view name, const nlohmann::json& value,
                                  std::uint64_t max);
// A list of whole numbers from 0 to 255, at most `max_size` of them.
Result<std::vector<std::uint8_t>> bytes(const CommandCall& call, std::string_view name, std::size_t max_size);

Unexpected<Error> wrong(const CommandCall& call, std::string_view name, std::string_view wanted);

}  // namespace shell::arguments
