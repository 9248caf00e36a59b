#pragma once

// What the conformance runners share: reading a file of cases, running each
// case and counting, and showing strings in failure reports.

#include <cstddef>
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

// Whether an entry of a case file is a comment line rather than a case.
inline bool is_string(const nlohmann::json& entry) {
    return entry.is_string();
}
inline bool is_not_object(const nlohmann::json& entry) {
    return !entry.is_object();
}

// Runs every entry of `cases` that is not a comment through
// `check(entry, index)`, which gives the empty string for a pass and
// otherwise the report to print after "FAIL ". Prints the last line,
// "N passed, N failed", and returns the exit status: non-zero if any failed.
template <class IsComment, class Check>
int run_cases(const nlohmann::json& cases, IsComment is_comment, Check check) {
    std::size_t passed = 0;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const nlohmann::json& entry = cases[i];
        if (is_comment(entry)) continue;
        const std::string report = check(entry, i);
        if (report.empty()) {
            ++passed;
        } else {
            ++failed;
            std::cout << "FAIL " << report;
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace conformance
