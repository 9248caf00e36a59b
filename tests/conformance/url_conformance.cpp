// Runs a file of URL parsing cases in the web-platform-tests urltestdata
// format through the parser and checks the result or the failure, and every
// component the case gives.
//
// Usage: url_conformance FILE.json
// The last line printed is "N passed, N failed"; the exit status is non-zero
// if any case failed.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/url.h"

namespace {

// Shows a string with its control and non-ASCII bytes escaped.
std::string show(std::string_view s) {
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

struct Field {
    const char* name;
    std::string_view (*get)(const shell::url::Url&);
};

const Field k_fields[] = {
    {"href", [](const shell::url::Url& u) -> std::string_view { return u.href(); }},
    {"protocol", [](const shell::url::Url& u) { return u.protocol(); }},
    {"username", [](const shell::url::Url& u) { return u.username(); }},
    {"password", [](const shell::url::Url& u) { return u.password(); }},
    {"host", [](const shell::url::Url& u) { return u.host(); }},
    {"hostname", [](const shell::url::Url& u) { return u.hostname(); }},
    {"port", [](const shell::url::Url& u) { return u.port(); }},
    {"pathname", [](const shell::url::Url& u) { return u.pathname(); }},
    {"search", [](const shell::url::Url& u) { return u.search(); }},
    {"hash", [](const shell::url::Url& u) { return u.hash(); }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: url_conformance FILE.json\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    const auto cases = nlohmann::json::parse(text.str(), nullptr, false);
    if (cases.is_discarded() || !cases.is_array()) {
        std::cerr << argv[1] << " is not a JSON array\n";
        return 2;
    }

    int passed = 0, failed = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;  // a comment
        const std::string input = c.at("input").get<std::string>();
        const bool has_base = c.contains("base") && c["base"].is_string();
        const std::string base = has_base ? c["base"].get<std::string>() : std::string();
        const auto url =
            has_base ? shell::url::parse(input, std::string_view(base)) : shell::url::parse(input);
        const std::string where = "input " + show(input) + (has_base ? " base " + show(base) : std::string());

        std::string problems;
        if (c.value("failure", false)) {
            if (url) problems += "  expected failure, got " + show(url->href()) + "\n";
        } else if (!url) {
            problems +=
                "  expected " + show(c.value("href", "")) + ", got failure: " + url.error().message + "\n";
        } else {
            for (const auto& f : k_fields) {
                if (!c.contains(f.name)) continue;
                const std::string want = c[f.name].get<std::string>();
                const std::string_view got = f.get(*url);
                if (got != want)
                    problems +=
                        std::string("  ") + f.name + ": got " + show(got) + ", want " + show(want) + "\n";
            }
            if (c.contains("origin")) {
                const std::string want = c["origin"].get<std::string>();
                const std::string got = url->origin();
                if (got != want) problems += "  origin: got " + show(got) + ", want " + show(want) + "\n";
            }
        }
        if (problems.empty()) {
            ++passed;
        } else {
            ++failed;
            std::cout << "FAIL " << where << "\n" << problems;
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
