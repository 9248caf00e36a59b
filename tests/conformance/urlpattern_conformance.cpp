// Runs a file of URL pattern cases in the web-platform-tests urlpatterntestdata
// format through the pattern compiler and matcher, checking each case as the
// web-platform-tests driver does.
//
// Each case has:
//   "pattern":  the constructor arguments, read as a script engine binds them:
//               (), (input), (input, baseURL or options), (input, baseURL,
//               options); input is a string or a dictionary
//   "inputs":   the test/exec arguments: (), (input) or (input, baseURL)
//   "expected_obj":   "error" if construction fails, otherwise the pattern
//               strings of the components; a component not listed is derived
//               from the constructor arguments (see expected_pattern)
//   "exactly_empty_components": components whose pattern is "", which a
//               match without an entry for them reports with no "0" group
//   "expected_match": "error" if test/exec fail, null for no match, otherwise
//               the per-component {"input", "groups"} (a component not listed
//               has input "" and, unless exactly empty, the group "0": ""),
//               and optionally "inputs" (else the case's own)
// Other members (such as "//" notes) are ignored, and so are unknown
// dictionary members, as a script engine ignores them. A case without
// "inputs" checks the construction only; the web-platform-tests file has
// none such, but our own files use them.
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
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "case_file.h"

#include "shell/remote_pattern.h"
#include "shell/url.h"
#include "shell/url_pattern.h"

namespace {

using nlohmann::json;
using shell::Result;
using shell::url_pattern::ComponentResult;
using shell::url_pattern::Input;
using shell::url_pattern::MatchResult;
using shell::url_pattern::Options;
using shell::url_pattern::PatternInit;
using shell::url_pattern::UrlPattern;

const char* const k_components[] = {"protocol", "username", "password", "hostname",
                                    "port",     "pathname", "search",   "hash"};

// Reads a URLPatternInit dictionary; members it does not know are ignored.
bool read_init(const json& object, PatternInit& init, std::string& problem) {
    for (const auto& [key, value] : object.items()) {
        std::optional<std::string>* member = key == "protocol"   ? &init.protocol
                                             : key == "username" ? &init.username
                                             : key == "password" ? &init.password
                                             : key == "hostname" ? &init.hostname
                                             : key == "port"     ? &init.port
                                             : key == "pathname" ? &init.pathname
                                             : key == "search"   ? &init.search
                                             : key == "hash"     ? &init.hash
                                             : key == "baseURL"  ? &init.base_url
                                                                 : nullptr;
        if (!member) continue;
        if (!value.is_string()) {
            problem = "dictionary member \"" + key + "\" is not a string";
            return false;
        }
        *member = value.get<std::string>();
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

// A member of a JSON value as a script reads it: absent when the value is
// not an object or has no such member.
const json* member(const json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// The pattern string a case expects of a component that its expected_obj
// does not list, derived from the constructor arguments as the
// web-platform-tests driver derives it: "" when exactly empty; else the
// dictionary's own non-empty value; else "*" when the dictionary names an
// earlier component; else the base URL's value (never for username and
// password); else "*".
Result<std::string> expected_pattern(const json& entry, std::string_view component) {
    const json& args = entry.at("pattern");
    if (const json* empty = member(entry, "exactly_empty_components")) {
        for (const json& name : *empty)
            if (name == component) return std::string();
    }
    const json* dictionary = !args.empty() && args[0].is_object() ? &args[0] : nullptr;
    if (dictionary) {
        if (const json* own = member(*dictionary, component); own && own->is_string() && !own->empty())
            return own->get<std::string>();
        static const std::map<std::string_view, std::vector<std::string_view>> k_earlier = {
            {"protocol", {}},
            {"username", {}},
            {"password", {}},
            {"hostname", {"protocol"}},
            {"port", {"protocol", "hostname"}},
            {"pathname", {"protocol", "hostname", "port"}},
            {"search", {"protocol", "hostname", "port", "pathname"}},
            {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
        };
        for (std::string_view earlier : k_earlier.at(component))
            if (member(*dictionary, earlier)) return std::string("*");
    }
    std::optional<std::string> base;
    if (const json* value = dictionary ? member(*dictionary, "baseURL") : nullptr;
        value && value->is_string() && !value->empty()) {
        base = value->get<std::string>();
    } else if (args.size() > 1 && args[1].is_string()) {
        base = args[1].get<std::string>();
    }
    if (!base || component == "username" || component == "password") return std::string("*");
    const auto url = shell::url::parse(*base);
    if (!url) return shell::fail("the base URL " + *base + " does not parse");
    // The URL getters that carry a separator lose it.
    if (component == "protocol") return std::string(url->scheme());
    if (component == "hostname") return std::string(url->hostname());
    if (component == "port") return std::string(url->port());
    if (component == "pathname") return std::string(url->pathname());
    if (component == "search") return std::string(url->search().empty() ? "" : url->search().substr(1));
    return std::string(url->hash().empty() ? "" : url->hash().substr(1));
}

// Arguments bound as the script engine binds them to the constructor or to
// test/exec. A binding that the engine refuses is an error.
struct Arguments {
    std::variant<std::string, PatternInit> input;
    std::optional<std::string> base;
    Options options;
};

// A dictionary argument that is not one (a string, say) makes the engine throw.
Result<Options> read_options(const json& value) {
    if (value.is_null()) return Options{};
    if (!value.is_object()) return shell::fail("the options argument is not a dictionary");
    Options options;
    if (const json* ignore_case = member(value, "ignoreCase")) {
        if (!ignore_case->is_boolean()) return shell::fail("ignoreCase is not a boolean");
        options.ignore_case = ignore_case->get<bool>();
    }
    return options;
}

// A string argument that is an object becomes its string form.
std::string string_argument(const json& value) {
    return value.is_string()   ? value.get<std::string>()
           : value.is_object() ? "[object Object]"
                               : value.dump();
}

Result<Arguments> bind_arguments(const json& args, bool takes_options, std::string& problem) {
    Arguments out;
    out.input = PatternInit{};
    if (!args.empty()) {
        if (args[0].is_object()) {
            PatternInit init;
            if (!read_init(args[0], init, problem)) return shell::fail(problem);
            out.input = init;
        } else if (args[0].is_string()) {
            out.input = args[0].get<std::string>();
        } else {
            problem = "the input argument is neither a string nor a dictionary";
            return shell::fail(problem);
        }
    }
    if (args.size() == 2) {
        // (input, options) when the second argument is a dictionary, else (input, baseURL).
        if (takes_options && (args[1].is_object() || args[1].is_null())) {
            auto options = read_options(args[1]);
            if (!options) return shell::fail(options.error());
            out.options = *options;
        } else {
            out.base = string_argument(args[1]);
        }
    } else if (args.size() == 3 && takes_options) {
        out.base = string_argument(args[1]);
        auto options = read_options(args[2]);
        if (!options) return shell::fail(options.error());
        out.options = *options;
    } else if (args.size() > 2) {
        problem = "too many arguments";
        return shell::fail(problem);
    }
    return out;
}

enum class Mode { Create, Remote };

Result<UrlPattern> construct(const Arguments& args, Mode mode) {
    const auto base = args.base ? std::optional<std::string_view>(*args.base) : std::nullopt;
    if (const auto* text = std::get_if<std::string>(&args.input)) {
        if (mode == Mode::Remote && !base && !args.options.ignore_case)
            return shell::compile_remote_pattern(*text);
        return UrlPattern::create(*text, base, args.options);
    }
    // A dictionary with a base URL argument is an error by definition.
    if (base) return shell::fail("dictionary pattern with a base URL argument");
    return UrlPattern::create(std::get<PatternInit>(args.input), args.options);
}

// Checks one case; returns the empty string when it passes, else what differs.
std::string run_case(const json& entry, Mode mode) {
    // Construction.
    const json& pattern_args = entry.at("pattern");
    if (!pattern_args.is_array()) return "\"pattern\" is not an array";
    std::string problem;
    const auto args = bind_arguments(pattern_args, true, problem);
    if (!problem.empty()) return problem;
    const Result<UrlPattern> pattern = args ? construct(*args, mode) : shell::fail(args.error());
    const json* expected_obj = member(entry, "expected_obj");
    if (expected_obj && *expected_obj == "error") {
        if (pattern) return "constructed, want an error";
        return {};
    }
    if (!pattern) return "construction failed: " + pattern.error().message;

    std::ostringstream diff;
    for (const char* component : k_components) {
        const json* listed = expected_obj ? member(*expected_obj, component) : nullptr;
        const auto want =
            listed ? Result<std::string>(listed->get<std::string>()) : expected_pattern(entry, component);
        if (!want) return want.error().message;
        const std::string& got = getter(*pattern, component);
        if (got != *want) diff << component << " is \"" << got << "\", want \"" << *want << "\"; ";
    }
    if (!diff.str().empty()) return diff.str();

    // Matching.
    const json* inputs = member(entry, "inputs");
    if (!inputs) return {};
    if (!inputs->is_array()) return "\"inputs\" is not an array";
    const auto input_args = bind_arguments(*inputs, false, problem);
    if (!input_args) return input_args.error().message;
    const auto base_view =
        input_args->base ? std::optional<std::string_view>(*input_args->base) : std::nullopt;
    shell::Result<std::optional<MatchResult>> executed = shell::fail("not run");
    shell::Result<bool> tested = shell::fail("not run");
    if (const auto* text = std::get_if<std::string>(&input_args->input)) {
        executed = pattern->exec(*text, base_view);
        tested = pattern->test(*text, base_view);
    } else {
        executed = pattern->exec(std::get<PatternInit>(input_args->input), base_view);
        tested = pattern->test(std::get<PatternInit>(input_args->input), base_view);
    }
    const json* expected_match = member(entry, "expected_match");
    if (!expected_match) return "no \"expected_match\" for the inputs";
    if (*expected_match == "error") {
        if (executed || tested) return "match ran, want an error";
        return {};
    }
    if (!executed) return "exec failed: " + executed.error().message;
    if (!tested) return "test failed: " + tested.error().message;
    if (*tested != executed->has_value()) return "test and exec disagree";
    if (!expected_match->is_object()) {
        if (!expected_match->is_null()) return "\"expected_match\" is neither an object, null nor \"error\"";
        if (executed->has_value()) return "matched, want no match";
        return {};
    }
    if (!executed->has_value()) return "no match, want a match";
    const MatchResult& match = **executed;

    // The inputs, as given unless the case lists them; a dictionary input is
    // compared by its components.
    const json* listed_inputs = member(*expected_match, "inputs");
    const json& want_inputs = listed_inputs ? *listed_inputs : *inputs;
    if (!want_inputs.is_array() || want_inputs.size() != match.inputs.size()) {
        diff << "there are " << match.inputs.size() << " inputs, want " << want_inputs.dump() << "; ";
    } else {
        for (std::size_t i = 0; i < match.inputs.size(); ++i) {
            if (const auto* text = std::get_if<std::string>(&match.inputs[i])) {
                if (want_inputs[i] != *text)
                    diff << "input " << i << " is \"" << *text << "\", want " << want_inputs[i].dump()
                         << "; ";
                continue;
            }
            const json got = init_to_json(std::get<PatternInit>(match.inputs[i]));
            for (const char* component : k_components) {
                const json* g = member(got, component);
                const json* w = member(want_inputs[i], component);
                if ((g == nullptr) != (w == nullptr) || (g && *g != *w))
                    diff << "input " << i << " " << component << " is " << (g ? g->dump() : "absent")
                         << ", want " << (w ? w->dump() : "absent") << "; ";
            }
        }
    }

    for (const char* component : k_components) {
        json want;
        if (const json* listed = member(*expected_match, component)) {
            want = *listed;
        } else {
            want = {{"input", ""}, {"groups", json::object()}};
            const json* empty = member(entry, "exactly_empty_components");
            if (!empty || std::find(empty->begin(), empty->end(), component) == empty->end())
                want["groups"]["0"] = "";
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
