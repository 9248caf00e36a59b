// Runs a file of URL pattern cases in the web-platform-tests urlpatterntestdata
// format through the pattern compiler and matcher.
//
// Each case has:
//   "pattern":  the constructor arguments: a string or a dictionary, then an
//               optional base URL string, then an optional {"ignoreCase": bool}
//   "inputs":   the test/exec arguments: a string or a dictionary, then an
//               optional base URL string (absent: no test is run)
//   "expected_obj":   "error" if construction fails, otherwise the pattern
//               strings of the components; a component not listed is "*", or
//               "" when listed in "exactly_empty_components"
//   "expected_match": "error" if test/exec fail, null for no match, otherwise
//               the per-component {"input", "groups"} (a component not listed
//               has input "" and, when its pattern is the default "*", the
//               group "0": ""), and optionally "inputs"
//
// Usage: urlpattern_conformance [--remote] FILE.json
// With --remote, string patterns without a base are compiled as the grant
// table compiles remote patterns (compile_remote_pattern) instead.
// The last line of output is "N passed, N failed"; the exit status is non-zero
// on any failure.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/remote_pattern.h"
#include "case_file.h"

#include "shell/url_pattern.h"

namespace {

using nlohmann::json;
using shell::url_pattern::ComponentResult;
using shell::url_pattern::Input;
using shell::url_pattern::MatchResult;
using shell::url_pattern::Options;
using shell::url_pattern::PatternInit;
using shell::url_pattern::UrlPattern;

const char* const k_components[] = {"protocol", "username", "password", "hostname",
                                    "port",     "pathname", "search",   "hash"};

bool read_init(const json& object, PatternInit& init, std::string& problem) {
    for (const auto& [key, value] : object.items()) {
        if (!value.is_string()) {
            problem = "dictionary member \"" + key + "\" is not a string";
            return false;
        }
        std::string text = value.get<std::string>();
        if (key == "protocol") init.protocol = text;
        else if (key == "username") init.username = text;
        else if (key == "password") init.password = text;
        else if (key == "hostname") init.hostname = text;
        else if (key == "port") init.port = text;
        else if (key == "pathname") init.pathname = text;
        else if (key == "search") init.search = text;
        else if (key == "hash") init.hash = text;
        else if (key == "baseURL") init.base_url = text;
        else {
            problem = "unknown dictionary member \"" + key + "\"";
            return false;
        }
    }
    return true;
}

json init_to_json(const PatternInit& init) {
    json out = json::object();
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value) out[key] = *value;
    };
    put("protocol", init.protocol);
    put("username", init.username);
    put("password", init.password);
    put("hostname", init.hostname);
    put("port", init.port);
    put("pathname", init.pathname);
    put("search", init.search);
    put("hash", init.hash);
    put("baseURL", init.base_url);
    return out;
}

const std::string& getter(const UrlPattern& pattern, std::string_view component) {
    if (component == "protocol") return pattern.protocol();
    if (component == "username") return pattern.username();
    if (component == "password") return pattern.password();
    if (component == "hostname") return pattern.hostname();
    if (component == "port") return pattern.port();
    if (component == "pathname") return pattern.pathname();
    if (component == "search") return pattern.search();
    return pattern.hash();
}

const ComponentResult& component_result(const MatchResult& match, std::string_view component) {
    if (component == "protocol") return match.protocol;
    if (component == "username") return match.username;
    if (component == "password") return match.password;
    if (component == "hostname") return match.hostname;
    if (component == "port") return match.port;
    if (component == "pathname") return match.pathname;
    if (component == "search") return match.search;
    return match.hash;
}

json component_result_to_json(const ComponentResult& result) {
    json groups = json::object();
    for (const auto& [name, value] : result.groups) groups[name] = value ? json(*value) : json(nullptr);
    return {{"input", result.input}, {"groups", groups}};
}

enum class Mode { Create, Remote };

// Checks one case; returns the empty string when it passes, else what differs.
std::string run_case(const json& entry, Mode mode) {
    // Construction.
    const json& pattern_args = entry.at("pattern");
    if (!pattern_args.is_array() || pattern_args.empty()) return "\"pattern\" is not a non-empty array";
    Options options;
    std::optional<std::string> base;
    for (std::size_t i = 1; i < pattern_args.size(); ++i) {
        if (pattern_args[i].is_string() && i == 1) {
            base = pattern_args[i].get<std::string>();
        } else if (pattern_args[i].is_object()) {
            options.ignore_case = pattern_args[i].value("ignoreCase", false);
        } else {
            return "unexpected constructor argument " + pattern_args[i].dump();
        }
    }
    shell::Result<UrlPattern> pattern = shell::fail("not constructed");
    if (pattern_args[0].is_string() && mode == Mode::Remote && !base && !options.ignore_case) {
        pattern = shell::compile_remote_pattern(pattern_args[0].get<std::string>());
    } else if (pattern_args[0].is_string()) {
        pattern = UrlPattern::create(pattern_args[0].get<std::string>(),
                                     base ? std::optional<std::string_view>(*base) : std::nullopt, options);
    } else {
        PatternInit init;
        std::string problem;
        if (!read_init(pattern_args[0], init, problem)) return problem;
        // A dictionary with a base URL argument is an error by definition.
        if (base) {
            pattern = shell::fail("dictionary pattern with a base URL argument");
        } else {
            pattern = UrlPattern::create(init, options);
        }
    }
    const json& expected_obj = entry.contains("expected_obj") ? entry["expected_obj"] : json(json::object());
    if (expected_obj == "error") {
        if (pattern) return "constructed, want an error";
        return {};
    }
    if (!pattern) return "construction failed: " + pattern.error().message;

    std::vector<std::string> exactly_empty;
    if (entry.contains("exactly_empty_components")) {
        exactly_empty = entry["exactly_empty_components"].get<std::vector<std::string>>();
    }
    auto is_exactly_empty = [&](std::string_view c) {
        return std::find(exactly_empty.begin(), exactly_empty.end(), c) != exactly_empty.end();
    };
    std::ostringstream diff;
    for (const char* component : k_components) {
        std::string want = "*";
        if (expected_obj.contains(component)) {
            want = expected_obj[component].get<std::string>();
        } else if (is_exactly_empty(component)) {
            want.clear();
        }
        const std::string& got = getter(*pattern, component);
        if (got != want) diff << component << " is \"" << got << "\", want \"" << want << "\"; ";
    }
    if (!diff.str().empty()) return diff.str();

    // Matching.
    if (!entry.contains("inputs")) return {};
    const json& inputs = entry["inputs"];
    if (!inputs.is_array() || inputs.empty() || inputs.size() > 2) return "\"inputs\" is not an array of one or two";
    std::optional<std::string> input_base;
    if (inputs.size() == 2) {
        if (!inputs[1].is_string()) return "second input is not a string";
        input_base = inputs[1].get<std::string>();
    }
    const auto base_view = input_base ? std::optional<std::string_view>(*input_base) : std::nullopt;
    shell::Result<std::optional<MatchResult>> executed = shell::fail("not run");
    shell::Result<bool> tested = shell::fail("not run");
    if (inputs[0].is_string()) {
        executed = pattern->exec(inputs[0].get<std::string>(), base_view);
        tested = pattern->test(inputs[0].get<std::string>(), base_view);
    } else {
        PatternInit init;
        std::string problem;
        if (!read_init(inputs[0], init, problem)) return problem;
        executed = pattern->exec(init, base_view);
        tested = pattern->test(init, base_view);
    }
    const json& expected_match = entry.contains("expected_match") ? entry["expected_match"] : json(nullptr);
    if (expected_match == "error") {
        if (executed || tested) return "match ran, want an error";
        return {};
    }
    if (!executed) return "exec failed: " + executed.error().message;
    if (!tested) return "test failed: " + tested.error().message;
    if (*tested != executed->has_value()) return "test and exec disagree";
    if (expected_match.is_null()) {
        if (executed->has_value()) return "matched, want no match";
        return {};
    }
    if (!executed->has_value()) return "no match, want a match";
    const MatchResult& match = **executed;

    // The inputs, as given unless the case lists them.
    json got_inputs = json::array();
    for (const Input& input : match.inputs) {
        if (const auto* text = std::get_if<std::string>(&input)) {
            got_inputs.push_back(*text);
        } else {
            got_inputs.push_back(init_to_json(std::get<PatternInit>(input)));
        }
    }
    const json& want_inputs = expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
    if (got_inputs != want_inputs) diff << "inputs are " << got_inputs.dump() << ", want " << want_inputs.dump() << "; ";

    for (const char* component : k_components) {
        json want;
        if (expected_match.contains(component)) {
            want = expected_match[component];
            if (!want.contains("groups")) want["groups"] = json::object();
        } else {
            want = {{"input", ""}, {"groups", json::object()}};
            if (!expected_obj.contains(component) && !is_exactly_empty(component)) want["groups"]["0"] = "";
        }
        const json got = component_result_to_json(component_result(match, component));
        if (got != want) diff << component << " is " << got.dump() << ", want " << want.dump() << "; ";
    }
    return diff.str();
}

}  // namespace

int main(int argc, char** argv) {
    Mode mode = Mode::Create;
    int file_arg = 1;
    if (argc == 3 && std::string_view(argv[1]) == "--remote") {
        mode = Mode::Remote;
        file_arg = 2;
    } else if (argc != 2) {
        std::cerr << "usage: urlpattern_conformance [--remote] FILE.json\n";
        return 2;
    }
    const char* path = argv[file_arg];
    const auto case_file = conformance::read_case_file(path);
    if (!case_file) return 2;
    const auto check = [mode](const json& entry, std::size_t i) {
        std::string problem;
        if (!entry.is_object() || !entry.contains("pattern")) {
            problem = "not a case object";
        } else {
            // A malformed case (a member of the wrong type) fails that case only.
            try {
                problem = run_case(entry, mode);
            } catch (const nlohmann::json::exception& e) {
                problem = std::string("malformed case: ") + e.what();
            }
        }
        if (problem.empty()) return problem;
        return "case " + std::to_string(i) + " " + entry.dump() + "\n  " + problem + "\n";
    };
    return conformance::run_cases(*case_file, conformance::is_string, check);
}
