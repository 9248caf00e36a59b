// Runs a file of domain-to-ASCII cases in the web-platform-tests toascii
// format ([{"input": ..., "output": ... or null}], strings are comments)
// through the host parser: each input is parsed as the host of
// https://INPUT/x, and the host, hostname, pathname and href are checked, or
// the failure when the output is null. A case without "output" expects the
// input unchanged.
//
// Usage: toascii_conformance FILE.json
// The last line printed is "N passed, N failed"; the exit status is non-zero
// if any case failed.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "case_file.h"
#include "shell/url.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: toascii_conformance FILE.json\n";
        return 2;
    }
    const auto case_file = conformance::read_case_file(argv[1]);
    if (!case_file) return 2;
    const auto check = [](const nlohmann::json& c, std::size_t) {
        const std::string input = c.at("input").get<std::string>();
        const auto url = shell::url::parse("https://" + input + "/x");
        std::string problems;
        const nlohmann::json output = c.contains("output") ? c["output"] : c["input"];
        if (output.is_null()) {
            if (url) problems += "  expected failure, got host " + conformance::show(url->host()) + "\n";
        } else {
            const std::string want = output.get<std::string>();
            if (!url) {
                problems +=
                    "  expected " + conformance::show(want) + ", got failure: " + url.error().message + "\n";
            } else {
                if (url->host() != want)
                    problems += "  host: got " + conformance::show(url->host()) + ", want " +
                                conformance::show(want) + "\n";
                if (url->hostname() != want) {
                    problems += "  hostname: got " + conformance::show(url->hostname()) + ", want " +
                                conformance::show(want) + "\n";
                }
                if (url->pathname() != "/x")
                    problems += "  pathname: got " + conformance::show(url->pathname()) + "\n";
                if (url->href() != "https://" + want + "/x")
                    problems += "  href: got " + conformance::show(url->href()) + "\n";
            }
        }
        return problems.empty() ? problems : "input " + conformance::show(input) + "\n" + problems;
    };
    return conformance::run_cases(*case_file, conformance::is_not_object, check);
}
