#pragma once

// WHATWG URL Pattern: constructor strings and init dictionaries compiled into
// one matcher per component, and test/exec against URLs.
// An invalid pattern is an error value; a URL that does not match is a value
// too (false or no match), kept apart from the error.
//
// Components made of fixed text and wildcards are matched by our own part
// matcher; a component with a group of its own regular expression, such as
// (\d+), by our own backtracking matcher, which answers as the script engine
// does (lookarounds, backreferences, unicode-sets classes, case folding).
// Property escapes and inline flag modifiers are refused when the pattern is
// compiled, and a match that needs more backtracking or nesting than the
// matchers allow ends the test in an error.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/result.h"
#include "shell/url.h"

namespace shell::url_pattern {

// The URLPatternInit dictionary.
struct PatternInit {
    std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash, base_url;
};

struct Options {
    bool ignore_case = false;
};

struct ComponentResult {
    std::string input;
    std::map<std::string, std::optional<std::string>> groups;
};

// A test/exec input: a URL string (with an optional base) or an init dictionary.
using Input = std::variant<std::string, PatternInit>;

struct MatchResult {
    std::vector<Input> inputs;
    ComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
public:
    static Result<UrlPattern> create(std::string_view input,
                                     std::optional<std::string_view> base_url = std::nullopt,
                                     Options options = {});
    static Result<UrlPattern> create(const PatternInit& init, Options options = {});

    // The component pattern strings, as the standard's getters return them.
    const std::string& protocol() const;
    const std::string& username() const;
    const std::string& password() const;
    const std::string& hostname() const;
    const std::string& port() const;
    const std::string& pathname() const;
    const std::string& search() const;
    const std::string& hash() const;
    bool has_regexp_groups() const;

    // An input that is not a URL (or a base that is not) gives false or no
    // match. An error means the test itself could not be carried out: a
    // dictionary input together with a base argument, or an input too long or
    // too complex for a component's matcher.
    Result<bool> test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
    Result<bool> test(const PatternInit& input,
                      std::optional<std::string_view> base_url = std::nullopt) const;
    Result<std::optional<MatchResult>> exec(std::string_view input,
                                            std::optional<std::string_view> base_url = std::nullopt) const;
    Result<std::optional<MatchResult>> exec(const PatternInit& input,
                                            std::optional<std::string_view> base_url = std::nullopt) const;
    // The same against a URL already parsed: nothing is serialised or parsed
    // again. The match result's input is the URL's serialisation.
    Result<bool> test(const url::Url& input) const;
    Result<std::optional<MatchResult>> exec(const url::Url& input) const;

    // The generated regular expression of each component, in script-engine
    // syntax, in component order (protocol first).
    std::vector<std::string> regular_expressions() const;

private:
    struct Impl;
    UrlPattern() = default;
    Result<std::optional<MatchResult>> match(const Input& input,
                                             std::optional<std::string_view> base_url) const;
    Result<std::optional<MatchResult>> match_values(std::array<std::string, 8> values,
                                                    MatchResult result) const;

    // Compiled once and never changed, so copies share it.
    std::shared_ptr<const Impl> m_impl;
};

// The component patterns that a constructor string gives, before they are
// processed and compiled: for callers that adjust them first. A component the
// string leaves out stays unset. Fails where the string is not a pattern.
Result<PatternInit> split_constructor_string(std::string_view constructor_string);

}  // namespace shell::url_pattern
