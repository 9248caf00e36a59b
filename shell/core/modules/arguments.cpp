#include "modules/arguments.h"

namespace shell::arguments {

Unexpected<Error> wrong(const CommandCall& call, std::string_view name, std::string_view wanted) {
    return fail(ErrorCode::BadArgument, "Command " + std::string(call.command()) + " needs the argument " +
                                            std::string(name) + ", " + std::string(wanted));
}

const nlohmann::json* optional(const CommandCall& call, std::string_view name) {
    auto found = call.args().find(name);
    if (found == call.args().end() || found->is_null()) return nullptr;
    return &*found;
}

Result<std::string> string(const CommandCall& call, std::string_view name) {
    const auto* value = optional(call, name);
    if (!value || !value->is_string()) return wrong(call, name, "a string");
    return value->get<std::string>();
}

Result<bool> boolean(const CommandCall& call, std::string_view name) {
    const auto* value = optional(call, name);
    if (!value || !value->is_boolean()) return wrong(call, name, "true or false");
    return value->get<bool>();
}

Result<std::uint64_t> count_value(const CommandCall& call, std::string_view name, const nlohmann::json& value,
                                  std::uint64_t max) {
    std::string wanted = "a whole number from 0 to " + std::to_string(max);
    // Parsed JSON holds positive numbers as unsigned, numbers made in C++
    // may be signed.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() || value.get<std::int64_t>() >= 0) {
            auto number = value.get<std::uint64_t>();
            if (number <= max) return number;
        }
    } else if (value.is_number_float()) {
        // 3.0 is a whole number in a page's eyes.
        double number = value.get<double>();
        if (number >= 0 && number <= static_cast<double>(max) && number == static_cast<double>(static_cast<std::uint64_t>(number)))
            return static_cast<std::uint64_t>(number);
    }
    return wrong(call, name, wanted);
}

Result<std::uint64_t> count(const CommandCall& call, std::string_view name, std::uint64_t max) {
    const auto* value = optional(call, name);
    if (!value) return wrong(call, name, "a whole number from 0 to " + std::to_string(max));
    return count_value(call, name, *value, max);
}

Result<std::vector<std::uint8_t>> bytes(const CommandCall& call, std::string_view name, std::size_t max_size) {
    const auto* value = optional(call, name);
    if (!value || !value->is_array()) return wrong(call, name, "a list of bytes (whole numbers from 0 to 255)");
    if (value->size() > max_size)
        return fail(ErrorCode::TooLarge, "Command " + std::string(call.command()) + ": the argument " +
                                             std::string(name) + " holds more than " + std::to_string(max_size) +
                                             " bytes");
    std::vector<std::uint8_t> out;
    out.reserve(value->size());
    for (const auto& byte : *value) {
        if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255)
            return wrong(call, name, "a list of bytes (whole numbers from 0 to 255)");
        out.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    return out;
}

}  // namespace shell::arguments
