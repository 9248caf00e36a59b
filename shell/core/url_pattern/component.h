#pragma once

// One compiled component of a URL pattern: its normalised pattern string, its
// group names, and its matcher.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "part_matcher.h"
#include "parts.h"
#include "regexp_matcher.h"
#include "shell/result.h"

namespace shell::url_pattern {

class Component {
public:
    static Result<Component> compile(std::string_view input, EncodingCallback encoding_callback,
                                     const CompileOptions& options);

    const std::string& pattern_string() const { return m_pattern_string; }
    // The generated regular expression, in script-engine syntax.
    const std::string& regular_expression() const { return m_regular_expression; }
    const std::vector<std::string>& group_names() const { return m_group_names; }
    bool has_regexp_groups() const { return m_has_regexp_groups; }

    // One capture per group name, or no value when `input` does not match.
    Result<std::optional<Captures>> exec(std::string_view input) const;

    // Whether the component (a protocol) matches any special scheme.
    bool matches_special_scheme() const;

private:
    std::string m_pattern_string;
    std::string m_regular_expression;
    std::vector<std::string> m_group_names;
    bool m_has_regexp_groups = false;
    // Exactly one of the two matches: the part matcher unless a group has its
    // own regular expression.
    PartMatcher m_part_matcher;
    std::optional<RegexpMatcher> m_regex;
};

}  // namespace shell::url_pattern
