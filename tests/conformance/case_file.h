#pragma once

// What the conformance runners share: reading a file of cases and showing
// strings in failure reports.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace conformance {

// Shows a string in quotes, with its control and non-ASCII bytes escaped.
inline std::string show(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F || ch == '"' || ch == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Reads a JSON array of cases; says on standard error why it cannot.
inline std::optional<nlohmann::json> read_case_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "cannot read " << path << "\n";
        return std::nullopt;
    }
    auto cases = nlohmann::json::parse(file, nullptr, false);
    if (cases.is_discarded() || !cases.is_array()) {
        std::cerr << path << " is not a JSON array\n";
        return std::nullopt;
    }
    return cases;
}

}  // namespace conformance
