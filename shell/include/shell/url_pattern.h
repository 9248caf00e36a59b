#pragma once

// WHATWG URL Pattern: constructor strings and init dictionaries compiled into
// one matcher per component, and test/exec against URLs.
// An invalid pattern is an error value; a URL that does not match is a value
// too (false or no match), kept apart from the error.

#include <map>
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

    // An error means the input itself was invalid (e.g. an init with a base URL and a base argument).
    Result<bool> test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
    Result<bool> test(const PatternInit& input) const;
    Result<std::optional<MatchResult>> exec(std::string_view input,
                                            std::optional<std::string_view> base_url = std::nullopt) const;
    Result<std::optional<MatchResult>> exec(const PatternInit& input) const;

private:
    struct Impl;
    std::vector<std::string> m_sources;  // placeholder members; the implementation owns the layout
};

// The remote-page pattern of the grant table: a constructor string adjusted before
// compiling (missing or empty search and hash become "*"; a missing, empty or "/"
// pathname becomes "*"; a host without a port gets the empty port).
Result<UrlPattern> compile_remote_pattern(std::string_view constructor_string);

}  // namespace shell::url_pattern
