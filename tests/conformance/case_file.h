#pragma once

// What the conformance runners share: reading a file of cases, running each
// case and counting, and showing strings in failure reports.

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/text.h"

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

// Rewrites every \uXXXX escape of a lone UTF-16 surrogate in JSON text as
// \uFFFD. The case files are written for JavaScript, whose strings may hold
// lone surrogates; a string handed to a URL API loses them the same way, and
// the JSON reader refuses them outright. Escapes outside strings cannot occur
// in valid JSON, and an escaped backslash before a "u" is kept as it is.
inline std::string replace_lone_surrogate_escapes(std::string_view text) {
    auto escape_at = [&](std::size_t i) -> int {  // the unit of "\uXXXX" at i, or -1
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
        int unit = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const int digit = shell::text::hex_value(text[k]);
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    };
    auto is_high = [](int u) { return u >= 0xD800 && u <= 0xDBFF; };
    auto is_low = [](int u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const int unit = escape_at(i);
        if (unit >= 0 && is_high(unit) && is_low(escape_at(i + 6))) {
            out.append(text.substr(i, 12));  // a well-formed pair
            i += 11;
        } else if (is_high(unit) || is_low(unit)) {
            out += "\\uFFFD";
            i += 5;
        } else {
            out += text.substr(i, 2);  // any other escape, its second character included
            ++i;
        }
    }
    return out;
}

// Reads a JSON array of cases, with lone surrogate escapes read as U+FFFD;
// says on standard error why it cannot.
inline std::optional<nlohmann::json> read_case_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "cannot read " << path << "\n";
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto cases = nlohmann::json::parse(replace_lone_surrogate_escapes(text), nullptr, false);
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
