#include "regexp_translator.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "identifier.h"
#include "shell/text.h"

namespace shell::url_pattern {

namespace {

// Nesting deeper than this is refused rather than risking the stack.
constexpr int k_max_nesting = 200;
// std::regex copies a quantified atom once per count; larger counts exhaust it.
constexpr std::uint32_t k_max_count = 1000;
// Stands for a code point outside ASCII: URL components never contain one, so
// this byte never matches.
constexpr std::string_view k_never = "\\x80";

bool is_syntax_character(char c) {
    return std::string_view("^$\\.*+?()[]{}|").find(c) != std::string_view::npos;
}

bool is_class_set_syntax_character(char c) {
    return std::string_view("()[]{}/-\\|").find(c) != std::string_view::npos;
}

bool is_class_set_reserved_punctuator(char c) {
    return std::string_view("&-!#%,:;<=>@`~").find(c) != std::string_view::npos;
}

bool is_class_set_reserved_double_punctuator(char c) {
    return std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos;
}

using text::hex_value;

std::string hex_escape(char32_t c) {
    static constexpr char k_digits[] = "0123456789ABCDEF";
    std::string out = "\\x";
    out += k_digits[(c >> 4) & 0xF];
    out += k_digits[c & 0xF];
    return out;
}

class Translator {
public:
    Translator(std::string_view source, bool ignore_case) : m_source(source), m_ignore_case(ignore_case) {}

    Result<std::string> run() {
        for (char c : m_source) {
            if (static_cast<unsigned char>(c) > 0x7F) {
                return fail(ErrorCode::Unsupported, "non-ASCII text in a regular expression");
            }
        }
        bool nullable = false;
        if (!disjunction(0, nullable)) return fail(m_error_code, m_error);
        if (m_pos != m_source.size()) {
            return fail(ErrorCode::InvalidInput,
                        m_source[m_pos] == ')' ? "unmatched \")\" in regular expression" : "syntax error");
        }
        m_nullable = nullable;
        return std::move(m_out);
    }

    // After a successful run: whether the expression can match the empty string.
    bool nullable() const { return m_nullable; }

private:
    bool at_end() const { return m_pos >= m_source.size(); }
    char peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_source.size() ? m_source[m_pos + ahead] : '\0';
    }
    // The first error wins: syntax is invalid input, what std::regex cannot
    // express is unsupported, and nesting beyond the limit is too complex.
    bool error(std::string message, ErrorCode code = ErrorCode::InvalidInput) {
        if (m_error.empty()) {
            m_error = std::move(message);
            m_error_code = code;
        }
        return false;
    }
    bool unsupported(std::string_view what) {
        return error(std::string(what) + " cannot be matched here (not supported)", ErrorCode::Unsupported);
    }

    // A code point as a literal outside a class.
    std::string literal(char32_t c) const {
        if (c > 0x7F) {
            // Only two code points fold to ASCII letters when case is ignored.
            if (m_ignore_case && c == 0x017F) return "s";
            if (m_ignore_case && c == 0x212A) return "k";
            return std::string(k_never);
        }
        const char ch = static_cast<char>(c);
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return std::string(1, ch);
        return hex_escape(c);
    }

    // Each of these also reports whether what it read can match the empty string.
    bool disjunction(int depth, bool& nullable) {
        if (depth > k_max_nesting)
            return error("regular expression nested too deeply", ErrorCode::TooComplex);
        if (!alternative(depth, nullable)) return false;
        while (peek() == '|' && !at_end()) {
            ++m_pos;
            m_out += '|';
            bool other = false;
            if (!alternative(depth, other)) return false;
            nullable = nullable || other;
        }
        return true;
    }

    bool alternative(int depth, bool& nullable) {
        nullable = true;
        while (!at_end() && peek() != '|' && peek() != ')') {
            bool term_nullable = false;
            if (!term(depth, term_nullable)) return false;
            nullable = nullable && term_nullable;
        }
        return true;
    }

    bool term(int depth, bool& nullable) {
        const char c = peek();
        // Assertions take no quantifier and consume nothing.
        nullable = true;
        if (c == '^' || c == '$') {
            ++m_pos;
            m_out += c;
            return no_quantifier();
        }
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            m_out += '\\';
            m_out += peek(1);
            m_pos += 2;
            return no_quantifier();
        }
        bool optional = false;
        if (c == '(') {
            bool quantifiable = true;
            const std::size_t names_before = m_group_names.size();
            if (!group(depth, quantifiable, nullable)) return false;
            if (!quantifiable) return no_quantifier();
            bool repeated = false;
            if (!quantifier(optional, repeated)) return false;
            // The script engine clears a repeated group's captures on each
            // repetition and std::regex does not.
            if (repeated && m_group_names.size() != names_before) return unsupported("a named group inside a repeat");
            nullable = nullable || optional;
            return true;
        }
        if (!atom()) return false;
        bool repeated = false;
        if (!quantifier(optional, repeated)) return false;
        nullable = optional;
        return true;
    }

    bool no_quantifier() {
        const char c = peek();
        if (c == '*' || c == '+' || c == '?' || c == '{') return error("nothing to repeat");
        return true;
    }

    bool group(int depth, bool& quantifiable, bool& nullable) {
        ++m_pos;  // "("
        if (peek() == '?') {
            const char kind = peek(1);
            if (kind == ':') {
                m_pos += 2;
                m_out += "(?:";
            } else if (kind == '=' || kind == '!') {
                m_pos += 2;
                m_out += "(?";
                m_out += kind;
                quantifiable = false;
            } else if (kind == '<' && (peek(2) == '=' || peek(2) == '!')) {
                return unsupported("lookbehind");
            } else if (kind == '<') {
                // A named group captures like a plain one; the number is what counts.
                m_pos += 2;
                if (!group_name()) return false;
                m_out += '(';
            } else {
                return unsupported("group modifier or flag");
            }
        } else {
            m_out += '(';
        }
        if (!disjunction(depth + 1, nullable)) return false;
        if (peek() != ')' || at_end()) return error("unterminated group");
        ++m_pos;
        m_out += ')';
        // A lookahead consumes nothing.
        if (!quantifiable) nullable = true;
        return true;
    }

    bool group_name() {
        std::string name;
        bool first = true;
        while (!at_end() && peek() != '>') {
            const char c = peek();
            if (c == '\\') return unsupported("escape in a group name");
            if (!is_valid_name_code_point(static_cast<unsigned char>(c), first)) return error("invalid group name");
            name += c;
            first = false;
            ++m_pos;
        }
        if (at_end() || name.empty()) return error("invalid group name");
        ++m_pos;  // ">"
        if (!m_group_names.insert(name).second) return error("duplicate group name \"" + name + "\"");
        return true;
    }

    // `optional`: the quantifier allows zero repetitions; `repeated`: there is one.
    bool quantifier(bool& optional, bool& repeated) {
        const char c = peek();
        optional = false;
        repeated = c == '*' || c == '+' || c == '?' || c == '{';
        if (c == '*' || c == '+' || c == '?') {
            ++m_pos;
            m_out += c;
            optional = c != '+';
        } else if (c == '{') {
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            bool bounded = true;
            ++m_pos;
            if (!count(low)) return error("incomplete quantifier");
            if (peek() == ',') {
                ++m_pos;
                if (peek() == '}') {
                    bounded = false;
                } else if (!count(high)) {
                    return error("incomplete quantifier");
                }
            } else {
                high = low;
            }
            if (peek() != '}') return error("incomplete quantifier");
            ++m_pos;
            if (bounded && high < low) return error("numbers out of order in quantifier");
            if (low > k_max_count || (bounded && high > k_max_count)) return unsupported("a repeat count above 1000");
            optional = low == 0;
            m_out += "{" + std::to_string(low);
            if (!bounded) {
                m_out += ",";
            } else if (high != low) {
                m_out += "," + std::to_string(high);
            }
            m_out += "}";
        } else {
            return true;
        }
        if (peek() == '?') {
            ++m_pos;
            m_out += '?';
        }
        return no_quantifier();
    }

    bool count(std::uint32_t& value) {
        const std::size_t start = m_pos;
        value = 0;
        while (peek() >= '0' && peek() <= '9' && !at_end()) {
            if (value <= 100000) value = value * 10 + static_cast<std::uint32_t>(peek() - '0');
            ++m_pos;
        }
        return m_pos > start;
    }

    bool atom() {
        const char c = peek();
        if (c == '.') {
            ++m_pos;
            m_out += "[^\\n\\r]";
            return true;
        }
        if (c == '[') return character_class();
        if (c == '\\') {
            ++m_pos;
            return atom_escape();
        }
        if (c == ')' || c == ']' || c == '{' || c == '}' || c == '*' || c == '+' || c == '?') {
            return error(c == '*' || c == '+' || c == '?' ? "nothing to repeat" : "lone \"" + std::string(1, c) + "\"");
        }
        ++m_pos;
        m_out += literal(static_cast<unsigned char>(c));
        return true;
    }

    bool atom_escape() {
        if (at_end()) return error("trailing backslash");
        const char c = peek();
        if (c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W') {
            ++m_pos;
            m_out += '\\';
            m_out += c;
            return true;
        }
        if (c == 'p' || c == 'P') return unsupported("property escape");
        if (c == 'k' || (c >= '1' && c <= '9')) return unsupported("backreference");
        char32_t value = 0;
        if (!character_escape(value, false)) return false;
        m_out += literal(value);
        return true;
    }

    // After the backslash: the escapes that stand for one code point.
    bool character_escape(char32_t& value, bool in_class) {
        const char c = peek();
        switch (c) {
            case 'f': value = 0x0C; break;
            case 'n': value = 0x0A; break;
            case 'r': value = 0x0D; break;
            case 't': value = 0x09; break;
            case 'v': value = 0x0B; break;
            case 'c': {
                const char letter = peek(1);
                if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
                    return error("invalid control escape");
                }
                value = static_cast<char32_t>(letter) % 32;
                m_pos += 2;
                return true;
            }
            case '0':
                if (peek(1) >= '0' && peek(1) <= '9') return error("invalid decimal escape");
                value = 0;
                break;
            case 'x': {
                const int high = hex_value(peek(1));
                const int low = hex_value(peek(2));
                if (high < 0 || low < 0) return error("invalid hexadecimal escape");
                value = static_cast<char32_t>(high * 16 + low);
                m_pos += 3;
                return true;
            }
            case 'u':
                return unicode_escape(value);
            default:
                if (is_syntax_character(c) || c == '/' || (in_class && is_class_set_reserved_punctuator(c))) {
                    value = static_cast<unsigned char>(c);
                    break;
                }
                return error("invalid escape \"\\" + std::string(1, c) + "\"");
        }
        ++m_pos;
        return true;
    }

    bool four_hex(std::size_t at, char32_t& value) const {
        value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = m_pos + at + i < m_source.size() ? hex_value(m_source[m_pos + at + i]) : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    bool unicode_escape(char32_t& value) {
        // At "u".
        if (peek(1) == '{') {
            m_pos += 2;
            value = 0;
            std::size_t digits = 0;
            while (hex_value(peek()) >= 0 && !at_end()) {
                value = value * 16 + static_cast<char32_t>(hex_value(peek()));
                if (value > 0x10FFFF) return error("invalid unicode escape");
                ++m_pos;
                ++digits;
            }
            if (digits == 0 || peek() != '}') return error("invalid unicode escape");
            ++m_pos;
            return true;
        }
        if (!four_hex(1, value)) return error("invalid unicode escape");
        m_pos += 5;
        // A surrogate pair written as two escapes is one code point.
        char32_t trail = 0;
        if (value >= 0xD800 && value <= 0xDBFF && peek() == '\\' && peek(1) == 'u' && four_hex(2, trail) &&
            trail >= 0xDC00 && trail <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (trail - 0xDC00);
            m_pos += 6;
        }
        return true;
    }

    struct ClassItem {
        char32_t low = 0;
        char32_t high = 0;
        char escape = 0;  // d, D, s, S, w or W instead of a range
    };

    bool class_set_character(char32_t& value) {
        const char c = peek();
        if (c == '\\') {
            ++m_pos;
            if (at_end()) return error("trailing backslash");
            if (peek() == 'b') {
                ++m_pos;
                value = 0x08;
                return true;
            }
            return character_escape(value, true);
        }
        if (is_class_set_syntax_character(c)) return error("\"" + std::string(1, c) + "\" must be escaped in a class");
        if (is_class_set_reserved_double_punctuator(c) && peek(1) == c) {
            return error("reserved double punctuator in a class");
        }
        ++m_pos;
        value = static_cast<unsigned char>(c);
        return true;
    }

    bool character_class() {
        ++m_pos;  // "["
        bool negated = false;
        if (peek() == '^') {
            negated = true;
            ++m_pos;
        }
        std::vector<ClassItem> items;
        while (true) {
            if (at_end()) return error("unterminated class");
            const char c = peek();
            if (c == ']') {
                ++m_pos;
                break;
            }
            if (c == '[') return unsupported("nested class");
            if ((c == '&' && peek(1) == '&') || (c == '-' && peek(1) == '-')) return unsupported("class set operation");
            if (c == '\\') {
                const char e = peek(1);
                if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W') {
                    m_pos += 2;
                    if (peek() == '-' && peek(1) != '-') return error("class escape in a range");
                    items.push_back(ClassItem{0, 0, e});
                    continue;
                }
                if (e == 'p' || e == 'P') return unsupported("property escape");
                if (e == 'q') return unsupported("string literal in a class");
            }
            char32_t low = 0;
            if (!class_set_character(low)) return false;
            char32_t high = low;
            if (peek() == '-' && peek(1) != '-') {
                ++m_pos;
                if (peek() == '\\' && std::string_view("dDsSwWpPq").find(peek(1)) != std::string_view::npos) {
                    return error("class escape in a range");
                }
                if (!class_set_character(high)) return false;
                if (high < low) return error("range out of order in class");
            }
            items.push_back(ClassItem{low, high, 0});
        }
        emit_class(negated, items);
        return true;
    }

    void emit_class(bool negated, const std::vector<ClassItem>& items) {
        std::string body;
        for (const ClassItem& item : items) {
            if (item.escape) {
                body += '\\';
                body += item.escape;
                continue;
            }
            if (m_ignore_case) {
                if (item.low <= 0x017F && item.high >= 0x017F) body += 's';
                if (item.low <= 0x212A && item.high >= 0x212A) body += 'k';
            }
            if (item.low > 0x7F) continue;
            const char32_t high = item.high > 0x7F ? 0x7F : item.high;
            body += hex_escape(item.low);
            if (high != item.low) body += "-" + hex_escape(high);
        }
        if (body.empty()) body = k_never;
        m_out += negated ? "[^" : "[";
        m_out += body;
        m_out += ']';
    }

    std::string_view m_source;
    bool m_ignore_case;
    std::size_t m_pos = 0;
    std::string m_out;
    std::string m_error;
    ErrorCode m_error_code = ErrorCode::InvalidInput;
    std::set<std::string> m_group_names;
    bool m_nullable = false;
};

}  // namespace

Result<std::string> translate_regexp(std::string_view source, bool ignore_case) {
    return Translator(source, ignore_case).run();
}

bool regexp_can_match_empty(std::string_view source) {
    Translator translator(source, false);
    return translator.run() && translator.nullable();
}

}  // namespace shell::url_pattern
