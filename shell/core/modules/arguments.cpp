/*
 * Reads typed values out of a command's JSON arguments for the modules. The typed readers go
 * through find, which treats null like an absent argument, and report a mismatch through bad, so
 * their messages share one form. label builds on optional_string and also checks the result
 * against the open windows.
 */
#include "modules/arguments.h"

#include <algorithm>
#include <cmath>

namespace shell::args {

Unexpected<Error> bad(const CommandCall& call, std::string_view key, std::string_view expected) {
    std::string text = "Command ";
    text += call.command();
    text += " needs the argument ";
    text += key;
    text += ", ";
    text += expected;
    return fail(ErrorCode::BadArgument, std::move(text));
}

// The pointer leads into the call's own arguments and is good only as long as they are. Arguments
// that are not a JSON object count as having no keys at all.
const nlohmann::json* find(const CommandCall& call, std::string_view key) {
    const auto& all = call.args();
    if (!all.is_object()) return nullptr;
    auto found = all.find(key);
    if (found == all.end() || found->is_null()) return nullptr;
    return &*found;
}

Result<std::string> string(const CommandCall& call, std::string_view key) {
    const auto* value = find(call, key);
    if (!value || !value->is_string()) return bad(call, key, "a string");
    return value->get<std::string>();
}

// Only absent or null gives an empty optional; a value of another type, such as 5, is an error and
// is not treated as missing.
Result<std::optional<std::string>> optional_string(const CommandCall& call, std::string_view key) {
    const auto* value = find(call, key);
    if (!value) return std::optional<std::string>();
    if (!value->is_string()) return bad(call, key, "a string or null");
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::uint64_t> integer(const CommandCall& call, std::string_view key, std::uint64_t max) {
    const auto* value = find(call, key);
    std::string expected = "a whole number from 0 to " + std::to_string(max);
    if (!value) return bad(call, key, expected);
    // This test must come before is_number_integer, which is true for unsigned numbers as well.
    if (value->is_number_unsigned()) {
        auto got = value->get<std::uint64_t>();
        if (got <= max) return got;
    } else if (value->is_number_integer()) {
        auto got = value->get<std::int64_t>();
        // The sign is tested before the cast, since -1 would wrap to a huge unsigned number.
        if (got >= 0 && static_cast<std::uint64_t>(got) <= max) return static_cast<std::uint64_t>(got);
    } else if (value->is_number_float()) {
        // JSON has one number type: 3.0 is 3.
        double got = value->get<double>();
        // The default limit, 2^53 - 1, converts to double exactly, so the comparison does not
        // round. Values with a fraction fail the floor test.
        if (std::isfinite(got) && got >= 0 && got == std::floor(got) && got <= static_cast<double>(max))
            return static_cast<std::uint64_t>(got);
    }
    return bad(call, key, expected);
}

Result<double> number(const CommandCall& call, std::string_view key) {
    const auto* value = find(call, key);
    // The type is tested first because get<double> throws on a value such as a string. Integers
    // are accepted and converted.
    if (!value || !value->is_number() || !std::isfinite(value->get<double>()))
        return bad(call, key, "a number");
    return value->get<double>();
}

Result<std::string> label(const CommandCall& call, std::string_view own, std::string_view kind) {
    SHELL_TRY_ASSIGN(auto named, optional_string(call, "label"));
    // Only an absent or null label falls back to `own`; an empty string is looked up as it is. The
    // fallback must name an open window too.
    std::string label = named ? std::move(*named) : std::string(own);
    const auto& windows = call.app.state()->windows;
    if (std::ranges::find(windows, label) == windows.end())
        return fail(ErrorCode::NotFound, std::string(kind) + " `" + label + "` not found");
    return label;
}

}  // namespace shell::args
