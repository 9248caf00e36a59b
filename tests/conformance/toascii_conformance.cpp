// Runs a file of domain-to-ASCII cases in the web-platform-tests toascii
// format ([{"input": ..., "output": ... or null}], strings are comments)
// through the host parser: each input is parsed as the host of
// https://INPUT/x, and the host, hostname, pathname and href are checked, or
// the failure when the output is null.
//
// Usage: toascii_conformance FILE.json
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: toascii_conformance FILE.json\n";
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
        const auto url = shell::url::parse("https://" + input + "/x");
        std::string problems;
        if (c.at("output").is_null()) {
            if (url) problems += "  expected failure, got host " + show(url->host()) + "\n";
        } else {
            const std::string want = c["output"].get<std::string>();
            if (!url) {
                problems += "  expected " + show(want) + ", got failure: " + url.error().message + "\n";
            } else {
                if (url->host() != want)
                    problems += "  host: got " + show(url->host()) + ", want " + show(want) + "\n";
                if (url->hostname() != want) {
                    problems += "  hostname: got " + show(url->hostname()) + ", want " + show(want) + "\n";
                }
                if (url->pathname() != "/x") problems += "  pathname: got " + show(url->pathname()) + "\n";
                if (url->href() != "https://" + want + "/x")
                    problems += "  href: got " + show(url->href()) + "\n";
            }
        }
        if (problems.empty()) {
            ++passed;
        } else {
            ++failed;
            std::cout << "FAIL input " << show(input) << "\n" << problems;
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
