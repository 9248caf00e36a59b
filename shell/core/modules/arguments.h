#pragma once

// Reading a command's arguments. A missing or wrongly typed argument is
// BadArgument with a text that names the command, the argument and what it
// must be: "Command listen needs the argument event, a string". Fields a
// command does not read are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/command_module.h"

namespace shell::args {

// The largest integer a page's number holds exactly (2^53 - 1).
inline constexpr std::uint64_t k_max_exact_integer = 9007199254740991ULL;

Unexpected<Error> bad(const CommandCall& call, std::string_view key, std::string_view expected);

// The argument `key`, or nothing when it is absent or null.
const nlohmann::json* find(const CommandCall& call, std::string_view key);

Result<std::string> string(const CommandCall& call, std::string_view key);
Result<std::optional<std::string>> optional_string(const CommandCall& call, std::string_view key);

// A whole number from 0 to `max`.
Result<std::uint64_t> integer(const CommandCall& call, std::string_view key,
                              std::uint64_t max = k_max_exact_integer);

// A finite number.
Result<double> number(const CommandCall& call, std::string_view key);

// The label of an open window (its web view has the same one): the argument
// `label` when given, else `own`. NotFound names it, as a `kind` ("window",
// "webview"), when no window of that label is open.
Result<std::string> label(const CommandCall& call, std::string_view own, std::string_view kind);

}  // namespace shell::args
