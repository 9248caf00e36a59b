/*
 * Turns one component's pattern text into a matcher and runs it. compile() parses the text into
 * parts, derives the regular expression, the group names and the normalised pattern string from
 * them, then builds one of two matchers. exec() later picks between the two by whether m_regex
 * holds a value.
 */
#include "component.h"

#include "regexp_translator.h"

namespace shell::url_pattern {

Result<Component> Component::compile(std::string_view input, EncodingCallback encoding_callback,
                                     const CompileOptions& options) {
    auto parts = parse_pattern_string(input, options, encoding_callback);
    if (!parts) return fail(parts.error());
    Component component;
    // Built even when the part matcher will do the matching, because the names and the expression
    // text stay readable through the accessors.
    auto [regular_expression, names] = generate_regular_expression_and_name_list(*parts, options);
    component.m_regular_expression = std::move(regular_expression);
    component.m_group_names = std::move(names);
    component.m_pattern_string = generate_pattern_string(*parts, options);
    for (const Part& part : *parts) {
        if (part.type == PartType::Regexp) component.m_has_regexp_groups = true;
    }
    if (!component.m_has_regexp_groups) {
        component.m_part_matcher = PartMatcher::build(*parts, options);
        return component;
    }
    auto translated = translate_regexp(component.m_regular_expression, options.ignore_case);
    if (!translated) {
        return fail(translated.error().code, "invalid regular expression in pattern \"" + std::string(input) +
                                                 "\": " + translated.error().message);
    }
    auto matcher = RegexpMatcher::compile(*translated, options.ignore_case);
    if (!matcher) {
        return fail(matcher.error().code, "regular expression in pattern \"" + std::string(input) +
                                              "\": " + matcher.error().message);
    }
    // exec() asks the matcher for one capture per group name, so a matcher with fewer is refused
    // here, while extra ones are accepted.
    if (matcher->capture_count() < component.m_group_names.size()) {
        return fail(ErrorCode::Unsupported,
                    "regular expression in pattern \"" + std::string(input) + "\" lost its groups");
    }
    component.m_regex.emplace(std::move(*matcher));
    return component;
}

Result<std::optional<Captures>> Component::exec(std::string_view input) const {
    if (!m_regex) return m_part_matcher.exec(input);
    return m_regex->exec(input, m_group_names.size());
}

bool Component::matches_special_scheme() const {
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        // A failed exec() counts as no match, so the caller gets a plain yes or no.
        auto result = exec(scheme);
        if (result && result->has_value()) return true;
    }
    return false;
}

}  // namespace shell::url_pattern
