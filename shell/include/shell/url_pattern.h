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

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/result.h"

namespace shell::url_pattern {

// The URLPatternInit dictionary.
struct PatternInit {
    std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash,
        base_url;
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
    Result<bool> test(const PatternInit& input, std::optional<std::string_view> base_url = std::nullopt) const;
    Result<std::optional<MatchResult>> exec(std::string_view input,
                                            std::optional<std::string_view> base_url = std::nullopt) const;
    Result<std::optional<MatchResult>> exec(const PatternInit& input,
                                            std::optional<std::string_view> base_url = std::nullopt) const;

    // The generated regular expression of each component, in script-engine
    // syntax, in component order (protocol first).
    std::vector<std::string> regular_expressions() const;

private:
    struct Impl;
    UrlPattern() = default;
    Result<std::optional<MatchResult>> match(const Input& input, std::optional<std::string_view> base_url) const;

    // Compiled once and never changed, so copies share it.
    std::shared_ptr<const Impl> m_impl;
};

// The remote-page pattern of the grant table: a constructor string adjusted before
// compiling (missing or empty search and hash become "*"; a missing, empty or "/"
// pathname becomes "*"; a host without a port gets the empty port, as the
// constructor string always gives it). A string without a protocol is an error.
Result<UrlPattern> compile_remote_pattern(std::string_view constructor_string);

// Tests a page address against a remote pattern: a test that ends in an
// error counts as no match.
bool remote_pattern_matches(const UrlPattern& pattern, std::string_view address);

}  // namespace shell::url_pattern
