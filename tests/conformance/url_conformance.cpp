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
#include <string>

#include <nlohmann/json.hpp>

#include "case_file.h"
#include "shell/url.h"

namespace {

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
    const auto case_file = conformance::read_case_file(argv[1]);
    if (!case_file) return 2;
    const auto check = [](const nlohmann::json& c, std::size_t) {
        const std::string input = c.at("input").get<std::string>();
        // As the driver: a null or absent base is no base; any string, the
        // empty one too, is parsed as the base.
        const bool has_base = c.contains("base") && c["base"].is_string();
        const std::string base = has_base ? c["base"].get<std::string>() : std::string();
        const auto url =
            has_base ? shell::url::parse(input, std::string_view(base)) : shell::url::parse(input);
        const std::string where = "input " + conformance::show(input) +
                                  (has_base ? " base " + conformance::show(base) : std::string());

        std::string problems;
        if (c.value("failure", false)) {
            if (url) problems += "  expected failure, got " + conformance::show(url->href()) + "\n";
        } else if (!url) {
            problems += "  expected " + conformance::show(c.value("href", "")) +
                        ", got failure: " + url.error().message + "\n";
        } else {
            for (const auto& f : k_fields) {
                if (!c.contains(f.name)) continue;
                const std::string want = c[f.name].get<std::string>();
                const std::string_view got = f.get(*url);
                if (got != want)
                    problems += std::string("  ") + f.name + ": got " + conformance::show(got) + ", want " +
                                conformance::show(want) + "\n";
            }
            if (c.contains("origin")) {
                const std::string want = c["origin"].get<std::string>();
                const std::string got = url->origin();
                if (got != want)
                    problems += "  origin: got " + conformance::show(got) + ", want " +
                                conformance::show(want) + "\n";
            }
        }
        return problems.empty() ? problems : where + "\n" + problems;
    };
    return conformance::run_cases(*case_file, conformance::is_not_object, check);
}
