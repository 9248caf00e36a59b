#include "identifier.h"
#include "parts.h"
#include "shell/text.h"

namespace shell::url_pattern {

using text::decode_utf8;

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

char32_t first_code_point(std::string_view text) {
    std::size_t index = 0;
    return decode_utf8(text, index);
}

}  // namespace

std::string escape_pattern_string(std::string_view input) {
    std::string result;
    result.reserve(input.size());
    for (char c : input) {
        switch (c) {
            case '+': case '*': case '?': case ':': case '{': case '}': case '(': case ')': case '\\':
                result += '\\';
                break;
            default:
                break;
        }
        result += c;
    }
    return result;
}

std::string generate_pattern_string(const PartList& parts, const CompileOptions& options) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        // 1. Fixed text, in braces when it carries a modifier.
        if (part.type == PartType::FixedText) {
            if (part.modifier == Modifier::None) {
                result += escape_pattern_string(part.value);
                continue;
            }
            result += "{" + escape_pattern_string(part.value) + "}";
            result += modifier_to_string(part.modifier);
            continue;
        }
        // 2. Numbered groups are written without a name.
        const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
        // 3. Braces are needed for a suffix or a prefix other than the automatic one...
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // 4. ...when a named segment wildcard is followed by text that would extend its name,
        // or by a numbered group...
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == PartType::FixedText) {
                needs_grouping = !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
            } else {
                needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
            }
        }
        // 5. ...and when the text before ends in the prefix code point, which would
        // otherwise be read back as this group's prefix.
        if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::FixedText &&
            !previous->value.empty() && !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
            needs_grouping = true;
        }
        if (needs_grouping) result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name) result += ":" + part.name;
        if (part.type == PartType::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result += "(" + generate_segment_wildcard_regexp(options) + ")";
        } else if (part.type == PartType::FullWildcard) {
            // 6. A bare "*" where it cannot be mistaken for a modifier.
            if (!custom_name && (!previous || previous->type == PartType::FixedText ||
                                 previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(";
                result += k_full_wildcard_regexp_value;
                result += ")";
            }
        }
        // 7. A suffix that starts with a name code point is escaped, so that it
        // is not read as part of the name.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
            is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) result += "}";
        result += modifier_to_string(part.modifier);
    }
    return result;
}

}  // namespace shell::url_pattern
