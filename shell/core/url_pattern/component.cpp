#include "component.h"

#include "regexp_translator.h"

namespace shell::url_pattern {

Result<Component> Component::compile(std::string_view input, EncodingCallback encoding_callback,
                                     const CompileOptions& options) {
    auto parts = parse_pattern_string(input, options, encoding_callback);
    if (!parts) return fail(parts.error());
    Component component;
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
    // Refuse the forms that std::regex would answer differently or too slowly.
    for (const Part& part : *parts) {
        // A repeated "*" nests one unbounded repetition in another, which
        // std::regex (with no bound on backtracking) can take exponential time on.
        if (part.type == PartType::FullWildcard &&
            (part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore)) {
            return fail(ErrorCode::Unsupported,
                        "pattern \"" + std::string(input) +
                            "\" cannot be matched here (not supported): a repeated wildcard beside a regular "
                            "expression group");
        }
        // std::regex takes an optional group's repetition even when it matches
        // nothing and reports the group as ""; the script engine rejects such a
        // repetition and leaves the group unset. That can happen for a bare
        // (no prefix or suffix) optional group that can match nothing.
        if (part.modifier != Modifier::Optional || !part.prefix.empty() || !part.suffix.empty()) continue;
        if (part.type == PartType::FullWildcard ||
            (part.type == PartType::Regexp && regexp_can_match_empty(part.value))) {
            return fail(
                ErrorCode::Unsupported,
                "pattern \"" + std::string(input) +
                    "\" cannot be matched here (not supported): an optional group that can match nothing, "
                    "beside a regular expression group");
        }
    }
    auto translated = translate_regexp(component.m_regular_expression, options.ignore_case);
    if (!translated) {
        return fail(translated.error().code, "invalid regular expression in pattern \"" + std::string(input) +
                                                 "\": " + translated.error().message);
    }
    auto flags = std::regex::ECMAScript;
    if (options.ignore_case) flags |= std::regex::icase;
    try {
        component.m_regex.emplace(*translated, flags);
    } catch (const std::regex_error& e) {
        return fail(ErrorCode::Unsupported,
                    "invalid regular expression in pattern \"" + std::string(input) + "\": " + e.what());
    } catch (const std::exception& e) {
        return fail(ErrorCode::Unsupported, "regular expression in pattern \"" + std::string(input) +
                                                "\" cannot be compiled: " + e.what());
    }
    if (component.m_regex->mark_count() < component.m_group_names.size()) {
        return fail(ErrorCode::Unsupported,
                    "regular expression in pattern \"" + std::string(input) + "\" lost its groups");
    }
    return component;
}

Result<std::optional<Captures>> Component::exec(std::string_view input) const {
    if (!m_regex) return m_part_matcher.exec(input);
    if (input.size() > k_regexp_input_limit) {
        return fail(ErrorCode::TooLarge, "input of " + std::to_string(input.size()) +
                                             " bytes is too long for a regular expression group");
    }
    std::match_results<std::string_view::const_iterator> match;
    try {
        if (!std::regex_search(input.begin(), input.end(), match, *m_regex)) return std::optional<Captures>();
    } catch (const std::exception& e) {
        return fail(ErrorCode::TooComplex, std::string("regular expression match failed: ") + e.what());
    }
    Captures captures;
    captures.reserve(m_group_names.size());
    for (std::size_t i = 1; i <= m_group_names.size(); ++i) {
        if (match[i].matched) {
            captures.emplace_back(std::string(match[i].first, match[i].second));
        } else {
            captures.emplace_back(std::nullopt);
        }
    }
    return std::optional<Captures>(std::move(captures));
}

bool Component::matches_special_scheme() const {
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        auto result = exec(scheme);
        if (result && result->has_value()) return true;
    }
    return false;
}

}  // namespace shell::url_pattern
