/*
 * Turns a parsed part list into an anchored regular expression and the list of its group names.
 * Each part adds one piece of text, so the expression follows the part order, and each part that
 * is not fixed text adds exactly one capturing group and one name. The two results therefore stay
 * aligned: capture n belongs to entry n - 1 of the list.
 */
#include "parts.h"

namespace shell::url_pattern {

std::string escape_regexp_string(std::string_view input) {
    std::string result;
    result.reserve(input.size());
    for (char c : input) {
        switch (c) {
            case '.': case '+': case '*': case '?': case '^': case '$': case '{': case '}':
            case '(': case ')': case '[': case ']': case '|': case '/': case '\\':
                result += '\\';
                break;
            default:
                break;
        }
        result += c;
    }
    return result;
}

// With "/" as the delimiter this gives "[^\/]+?": at least one character, and as few as the rest
// of the expression allows.
std::string generate_segment_wildcard_regexp(const CompileOptions& options) {
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// Callers append the result directly, so no modifier has to give an empty string. The views refer
// to string literals and stay valid.
std::string_view modifier_to_string(Modifier modifier) {
    switch (modifier) {
        case Modifier::ZeroOrMore:
            return "*";
        case Modifier::Optional:
            return "?";
        case Modifier::OneOrMore:
            return "+";
        case Modifier::None:
            break;
    }
    return "";
}

std::pair<std::string, std::vector<std::string>> generate_regular_expression_and_name_list(
    const PartList& parts, const CompileOptions& options) {
    std::string result = "^";
    std::vector<std::string> name_list;
    for (const Part& part : parts) {
        const std::string_view modifier = modifier_to_string(part.modifier);
        // 1. Fixed text: escaped, in a non-capturing group when it has a modifier.
        if (part.type == PartType::FixedText) {
            if (part.modifier == Modifier::None) {
                result += escape_regexp_string(part.value);
            } else {
                result += "(?:" + escape_regexp_string(part.value) + ")";
                result += modifier;
            }
            continue;
        }
        // 2. A group: its name goes to the list, in capture order.
        name_list.push_back(part.name);
        std::string regexp_value = part.value;
        if (part.type == PartType::SegmentWildcard) {
            regexp_value = generate_segment_wildcard_regexp(options);
        } else if (part.type == PartType::FullWildcard) {
            regexp_value = k_full_wildcard_regexp_value;
        }
        // 3. No prefix or suffix: "(R)m", or "((?:R)m)" for repeats.
        if (part.prefix.empty() && part.suffix.empty()) {
            if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
                result += "(" + regexp_value + ")";
                result += modifier;
            } else {
                // The capture goes around the repetition because a repeated group keeps just its
                // last round: on "aa", "(a)*" captures "a" but "((?:a)*)" captures "aa".
                result += "((?:" + regexp_value + ")";
                result += modifier;
                result += ")";
            }
            continue;
        }
        // 4. Prefix or suffix, not repeated: "(?:P(R)S)m".
        const std::string prefix = escape_regexp_string(part.prefix);
        const std::string suffix = escape_regexp_string(part.suffix);
        if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
            result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")";
            result += modifier;
            continue;
        }
        // 5. Repeated with prefix or suffix: the prefix and suffix separate the
        // repetitions but are not part of the captured value at either end.
        result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value + "))*)" +
                  suffix + ")";
        // The text above demands at least one round, which is right for "+"; "*" also has to
        // accept none. Prefix "/" and value "x" give "(?:\/((?:x)(?:\/(?:x))*))?", which captures
        // "x/x" from "/x/x".
        if (part.modifier == Modifier::ZeroOrMore) result += "?";
    }
    result += "$";
    return {std::move(result), std::move(name_list)};
}

}  // namespace shell::url_pattern
