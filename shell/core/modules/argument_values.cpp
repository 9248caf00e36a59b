/*
 * Reads flags, whole numbers and byte lists out of a command's JSON arguments, reporting a wrong
 * type or range through bad.
 */
#include "modules/argument_values.h"

#include <cmath>

namespace shell::args {

// Nothing is converted: 0, 1 and "true" are refused, and an absent or null argument gives the same
// error.
Result<bool> boolean(const CommandCall& call, std::string_view key) {
    const auto* value = find(call, key);
    if (!value || !value->is_boolean()) return bad(call, key, "true or false");
    return value->get<bool>();
}

Result<std::uint64_t> integer_value(const CommandCall& call, std::string_view key, const nlohmann::json& value,
                                    std::uint64_t max) {
    // The JSON parser stores whole numbers without a minus sign as unsigned, so a negative one
    // matches neither branch and is refused below.
    if (value.is_number_unsigned()) {
        auto got = value.get<std::uint64_t>();
        if (got <= max) return got;
    } else if (value.is_number_float()) {
        double got = value.get<double>();
        // 3.0 is taken as 3, while 2.5 fails the floor test. The range is tested before the cast
        // because converting a double that does not fit the integer type is undefined.
        if (std::isfinite(got) && got >= 0 && got == std::floor(got) && got <= static_cast<double>(max))
            return static_cast<std::uint64_t>(got);
    }
    return bad(call, key, "a whole number from 0 to " + std::to_string(max));
}

Result<std::vector<std::uint8_t>> bytes(const CommandCall& call, std::string_view key, std::size_t max_size) {
    constexpr std::string_view k_expected = "a list of bytes (whole numbers from 0 to 255)";
    const auto* value = find(call, key);
    if (!value || !value->is_array()) return bad(call, key, k_expected);
    // Tested before the reserve, so an oversized list costs no allocation here. Exactly `max_size`
    // elements are accepted.
    if (value->size() > max_size)
        return fail(ErrorCode::TooLarge, "Command " + std::string(call.command()) + ": the argument " +
                                             std::string(key) + " holds more than " + std::to_string(max_size) +
                                             " bytes");
    std::vector<std::uint8_t> out;
    out.reserve(value->size());
    for (const auto& byte : *value) {
        // Stricter than integer_value: an element stored as a float, such as 3.0, is refused. One
        // bad element fails the whole list.
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return bad(call, key, k_expected);
        out.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    return out;
}

}  // namespace shell::args
