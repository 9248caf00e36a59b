/*
 * Parses a regular expression by recursive descent and writes an equivalent in a smaller dialect
 * as it reads, with no syntax tree in between. A first scan collects the capturing groups, so that
 * backreferences can be checked and numbered before the parse reaches those groups. The parse then
 * goes from disjunction to alternative to term to atom or group, and all of them share one read
 * position and one output string. Bracketed classes are computed as sets of ASCII code points and
 * strings, then written out as plain ranges and alternations. A failing step records an error and
 * returns false, which its callers pass up until the entry point turns it into a failed result.
 */
#include "regexp_translator.h"

#include <algorithm>
#include <bitset>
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
// Larger repeat counts are refused; the matcher counts repetitions, so this
// only keeps the numbers small.
constexpr std::uint32_t k_max_count = 100000;
// Stands for a code point outside ASCII: URL components never contain one, so
// this byte never matches.
constexpr std::string_view k_never = "\\x80";

// The characters a backslash may make literal both inside and outside a class. Letters are not
// among them, so an unknown escape such as \y is an error and not a plain y.
bool is_syntax_character(char c) {
    return std::string_view("^$\\.*+?()[]{}|").find(c) != std::string_view::npos;
}

// Inside a class these must be written with a backslash. The list includes "-" and "/", which
// outside a class are ordinary literals.
bool is_class_set_syntax_character(char c) {
    return std::string_view("()[]{}/-\\|").find(c) != std::string_view::npos;
}

// Punctuation that may be escaped inside a class but not outside it: [\-] is accepted, while \- on
// its own is an invalid escape.
bool is_class_set_reserved_punctuator(char c) {
    return std::string_view("&-!#%,:;<=>@`~").find(c) != std::string_view::npos;
}

// A character listed here is fine alone in a class, but two of the same in a row are refused: [!a]
// is accepted and [!!] is not.
bool is_class_set_reserved_double_punctuator(char c) {
    return std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos;
}

using text::hex_value;

// Writes the low eight bits as two upper-case digits, so callers must pass a value below 0x100.
// For "-", 0x2D, the digits are 2 and D, giving \x2D.
std::string hex_escape(char32_t c) {
    static constexpr char k_digits[] = "0123456789ABCDEF";
    std::string out = "\\x";
    out += k_digits[(c >> 4) & 0xF];
    out += k_digits[c & 0xF];
    return out;
}

// Holds the state of one translation and is good for a single run, since the position, the output
// and the group names are never reset. Parsing methods return true with the position just past
// what they read, or false with the error set.
class Translator {
public:
    Translator(std::string_view source, bool ignore_case) : m_source(source), m_ignore_case(ignore_case) {}

    Result<std::string> run() {
        for (char c : m_source) {
            if (static_cast<unsigned char>(c) > 0x7F) {
                return fail(ErrorCode::Unsupported, "non-ASCII text in a regular expression");
            }
        }
        // Must run before the parse, which checks backreferences against the names collected here,
        // including those of groups that open later.
        scan_groups();
        bool nullable = false;
        if (!disjunction(0, nullable)) return fail(m_error_code, m_error);
        // The parse stops early at a ")" that no group is waiting for: "a)" ends at position 1 of
        // 2 and is refused here.
        if (m_pos != m_source.size()) {
            return fail(ErrorCode::InvalidInput,
                        m_source[m_pos] == ')' ? "unmatched \")\" in regular expression" : "syntax error");
        }
        return std::move(m_out);
    }

private:
    bool at_end() const { return m_pos >= m_source.size(); }
    // Returns a NUL past the end, so callers can look ahead without a bounds check. A NUL can also
    // be a real character of the source, which is why code that must tell the two apart asks
    // at_end as well.
    char peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_source.size() ? m_source[m_pos + ahead] : '\0';
    }
    // The first error wins: syntax is invalid input, what the matcher cannot
    // match is unsupported, and nesting beyond the limit is too complex.
    bool error(std::string message, ErrorCode code = ErrorCode::InvalidInput) {
        // An empty message means no error has been recorded yet, so messages passed in must not be
        // empty.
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
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
            return std::string(1, ch);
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

    // A sequence is nullable only when each of its terms is. It starts as true because an empty
    // sequence, as in "a|", matches the empty string. The stop characters "|" and ")" are left for
    // the caller to consume.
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
        // Word boundaries have to be caught before the atom parser, whose escape reader rejects \b
        // and \B as invalid.
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            m_out += '\\';
            m_out += peek(1);
            m_pos += 2;
            return no_quantifier();
        }
        bool optional = false;
        // The group's contents decide whether it is nullable, and a quantifier that allows zero
        // repetitions makes it so in any case: (a) is not nullable, (a)? and (a*) are.
        if (c == '(') {
            bool quantifiable = true;
            if (!group(depth, quantifiable, nullable)) return false;
            if (!quantifiable) return no_quantifier();
            bool repeated = false;
            if (!quantifier(optional, repeated)) return false;
            nullable = nullable || optional;
            return true;
        }
        // Most atoms leave this flag alone; a class and a backreference set it. Without the reset,
        // a plain literal would inherit the value of an earlier atom.
        m_atom_nullable = false;
        if (!atom()) return false;
        const bool atom_nullable = m_atom_nullable;
        bool repeated = false;
        if (!quantifier(optional, repeated)) return false;
        nullable = optional || atom_nullable;
        return true;
    }

    // Also called after a complete quantifier, which is how "a**" and "a{2}{3}" are refused. At
    // the end of the source peek gives NUL and the check passes.
    bool no_quantifier() {
        const char c = peek();
        if (c == '*' || c == '+' || c == '?' || c == '{') return error("nothing to repeat");
        return true;
    }

    // Starts at "(". Lookaheads and lookbehinds clear `quantifiable`, so a following "*" or "{" is
    // an error; capturing and plain groups leave it true. The opening is written here, the
    // contents by disjunction.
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
                m_out += "(?<";
                m_out += peek(2);
                m_pos += 3;
                quantifiable = false;
            } else if (kind == '<') {
                // A named group captures like a plain one; the number is what counts.
                m_pos += 2;
                if (!group_name()) return false;
                // The name is dropped from the output. The group keeps its number because one "("
                // is written for each capturing "(" read, in the same order that scan_groups
                // counts them.
                m_out += '(';
            } else {
                return unsupported("group modifier or flag");
            }
        } else {
            m_out += '(';
        }
        if (!disjunction(depth + 1, nullable)) return false;
        // disjunction stops at ")" or at the end of the source, so anything but ")" here means the
        // group was never closed.
        if (peek() != ')' || at_end()) return error("unterminated group");
        ++m_pos;
        m_out += ')';
        // A lookahead consumes nothing.
        if (!quantifiable) nullable = true;
        return true;
    }

    // Starts after "(?<" and consumes the closing ">". The first character is checked under its
    // own rule, through `first`. Names must be unique over the whole expression, even in different
    // branches: (?<a>x)|(?<a>y) is an error.
    bool group_name() {
        std::string name;
        bool first = true;
        while (!at_end() && peek() != '>') {
            const char c = peek();
            if (c == '\\') return unsupported("escape in a group name");
            if (!is_valid_name_code_point(static_cast<unsigned char>(c), first))
                return error("invalid group name");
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
            // The lower bound is required, so {,5} is refused and not read as literal text.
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
            // Without an upper bound `high` is still 0, so both checks must skip it; otherwise
            // {2,} would count as out of order.
            if (bounded && high < low) return error("numbers out of order in quantifier");
            if (low > k_max_count || (bounded && high > k_max_count))
                return unsupported("a repeat count above 100000");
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

    // Reads all the digits but stops adding them once the value is above 100000. The result
    // therefore stays below 1000010, which cannot overflow, and is still large enough for the
    // caller's limit to refuse it. Returns false when there is no digit.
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
            // The dot is spelled out as a class. It leaves out the line breaks \n and \r; the
            // other two line terminators of the script language lie outside ASCII.
            m_out += "[^\\n\\r]";
            return true;
        }
        if (c == '[') return character_class();
        if (c == '\\') {
            ++m_pos;
            return atom_escape();
        }
        // These characters have a meaning of their own and must be escaped to be literals, so a
        // lone "]" or "}" is an error and is not taken as text.
        if (c == ')' || c == ']' || c == '{' || c == '}' || c == '*' || c == '+' || c == '?') {
            return error(c == '*' || c == '+' || c == '?' ? "nothing to repeat"
                                                          : "lone \"" + std::string(1, c) + "\"");
        }
        ++m_pos;
        m_out += literal(static_cast<unsigned char>(c));
        return true;
    }

    // Starts just after the backslash. Shorthand classes such as \d pass through unchanged, digits
    // and \k become numbered backreferences, and the rest must stand for a single code point.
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
        if (c >= '1' && c <= '9') {
            std::size_t index = 0;
            // All following digits belong to the number, so \12 refers to group 12 and is an error
            // when there are fewer groups. It is not split into \1 and a literal 2. The index
            // stops growing at 100000 or above, which keeps it from overflowing.
            while (peek() >= '0' && peek() <= '9' && !at_end()) {
                if (index < 100000) index = index * 10 + static_cast<std::size_t>(peek() - '0');
                ++m_pos;
            }
            if (index > m_capture_names.size()) return error("backreference to a missing group");
            return backreference(index);
        }
        if (c == 'k') {
            ++m_pos;
            if (peek() != '<') return error("invalid named backreference");
            ++m_pos;
            const std::size_t close = m_source.find('>', m_pos);
            if (close == std::string_view::npos) return error("invalid named backreference");
            const std::string name(m_source.substr(m_pos, close - m_pos));
            m_pos = close + 1;
            // Plain groups are stored with an empty name, so the position in the list plus one is
            // the group's number. In (a)(?<x>b)\k<x> the list is "" and "x", and the reference
            // becomes \2. The empty name is refused below because it would find a plain group.
            const auto it = std::find(m_capture_names.begin(), m_capture_names.end(), name);
            if (name.empty() || it == m_capture_names.end())
                return error("backreference to a missing group name");
            return backreference(static_cast<std::size_t>(it - m_capture_names.begin()) + 1);
        }
        char32_t value = 0;
        if (!character_escape(value, false)) return false;
        m_out += literal(value);
        return true;
    }

    // Written in a group of its own, so that a digit after it stays a literal.
    bool backreference(std::size_t index) {
        // For (?<x>a)\k<x>0 this gives (a)(?:\1)0; without the wrapping the output would end in
        // \10, a reference to group 10.
        m_out += "(?:\\" + std::to_string(index) + ")";
        m_atom_nullable = true;  // an unset or empty group matches nothing
        return true;
    }

    // The capturing groups of the whole expression in order, a name for each
    // named one (empty for the others): backreferences may point forward.
    void scan_groups() {
        bool in_class = false;
        for (std::size_t i = 0; i < m_source.size(); ++i) {
            const char c = m_source[i];
            if (c == '\\') {
                ++i;
            } else if (in_class) {
                if (c == '[') ++m_class_depth_scan;
                // The counter holds the nested classes still open. The "]" that finds it at 0
                // closes the outermost class, so in [a[b]] the first "]" takes it from 1 to 0 and
                // the second ends the class.
                if (c == ']' && m_class_depth_scan-- == 0) in_class = false;
            } else if (c == '[') {
                in_class = true;
                m_class_depth_scan = 0;
            } else if (c == '(' && (i + 1 >= m_source.size() || m_source[i + 1] != '?')) {
                m_capture_names.emplace_back();
            } else if (c == '(' && m_source.substr(i + 1, 2) == "?<" && i + 3 < m_source.size() &&
                       m_source[i + 3] != '=' && m_source[i + 3] != '!') {
                const std::size_t close = m_source.find('>', i + 3);
                m_capture_names.emplace_back(
                    m_source.substr(i + 3, close == std::string_view::npos ? 0 : close - i - 3));
            }
        }
    }

    // After the backslash: the escapes that stand for one code point.
    bool character_escape(char32_t& value, bool in_class) {
        const char c = peek();
        switch (c) {
            case 'f':
                value = 0x0C;
                break;
            case 'n':
                value = 0x0A;
                break;
            case 'r':
                value = 0x0D;
                break;
            case 't':
                value = 0x09;
                break;
            case 'v':
                value = 0x0B;
                break;
            case 'c': {
                const char letter = peek(1);
                if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
                    return error("invalid control escape");
                }
                // Upper and lower case give the same control code: J is 74 and j is 106, and both
                // leave 10, a line feed.
                value = static_cast<char32_t>(letter) % 32;
                m_pos += 2;
                return true;
            }
            case '0':
                // \0 is NUL only when no digit follows, so octal forms such as \012 are refused.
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

    // Reads four digits at an offset from the current position without moving it, so a failed
    // attempt consumes nothing. On failure `value` holds a partial number and must not be used.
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

    // A class evaluated to what it can match in an ASCII component: the ASCII
    // code points it holds and its strings of other lengths (from \q{...}).
    // When case is ignored both are kept case-folded (letters in lower
    // case), as the script engine folds both the class and the input.
    struct ClassSet {
        std::bitset<128> chars;
        std::set<std::string> strings;
        bool may_contain_strings = false;
    };

    // Reads one literal or escaped character of a class or of a \q string. The \b case comes first
    // because inside a class it is a backspace, while character_escape would reject it.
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
        if (is_class_set_syntax_character(c))
            return error("\"" + std::string(1, c) + "\" must be escaped in a class");
        if (is_class_set_reserved_double_punctuator(c) && peek(1) == c) {
            return error("reserved double punctuator in a class");
        }
        ++m_pos;
        value = static_cast<unsigned char>(c);
        return true;
    }

    // The code points of the folded universe: every ASCII code point, less
    // the upper-case letters when case is ignored (they fold away).
    std::bitset<128> universe() const {
        std::bitset<128> all;
        all.set();
        if (m_ignore_case)
            for (char c = 'A'; c <= 'Z'; ++c) all.reset(static_cast<std::size_t>(c));
        return all;
    }

    // The ASCII code point that `c` matches as, or -1 when it matches none.
    int folded(char32_t c) const {
        if (m_ignore_case) {
            if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 'a');
            // Only two code points outside ASCII fold to ASCII letters.
            if (c == 0x017F) return 's';
            if (c == 0x212A) return 'k';
        }
        return c < 0x80 ? static_cast<int>(c) : -1;
    }

    // The loop stops below 0x80, where folded cannot return -1, so the bit index is valid. With
    // case ignored, the range X-c adds x, y, z, the six characters between Z and a, and a, b, c. A
    // range wholly above ASCII can still add s or k through the two special code points.
    void add_range(ClassSet& set, char32_t low, char32_t high) const {
        for (char32_t c = low; c <= high && c < 0x80; ++c) set.chars.set(static_cast<std::size_t>(folded(c)));
        if (m_ignore_case) {
            if (low <= 0x017F && high >= 0x017F) set.chars.set('s');
            if (low <= 0x212A && high >= 0x212A) set.chars.set('k');
        }
    }

    // Takes one of d, s, w or their upper-case forms; the 0x20 bit turns D into d. An upper-case
    // escape is the complement within the folded universe, so that \W, with case ignored, does not
    // pick up the letters A to Z.
    ClassSet escape_set(char escape) const {
        ClassSet set;
        const char lower = static_cast<char>(escape | 0x20);
        for (char32_t c = 0; c < 0x80; ++c) {
            const bool in = lower == 'd'   ? (c >= '0' && c <= '9')
                            : lower == 's' ? (c == ' ' || (c >= 0x09 && c <= 0x0D))
                                           : ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                              (c >= '0' && c <= '9') || c == '_');
            if (in) set.chars.set(static_cast<std::size_t>(folded(c)));
        }
        if (escape != lower) set.chars = universe() & ~set.chars;
        return set;
    }

    // Whether the class reader is at an operator, "--" or "&&".
    bool at_operator() const {
        return (peek() == '-' && peek(1) == '-') || (peek() == '&' && peek(1) == '&');
    }

    // Classes count their nesting from 0 again, separately from the depth of the groups around
    // them.
    bool character_class() {
        ClassSet set;
        if (!nested_class(set, 0)) return false;
        // A class holding the empty string matches without consuming.
        m_atom_nullable = set.strings.count(std::string()) > 0;
        emit_class(set);
        return true;
    }

    // At "[": a class, negated or not, with its union, intersection or
    // subtraction of operands.
    bool nested_class(ClassSet& out, int depth) {
        if (depth > k_max_nesting) return error("classes nested too deeply");
        ++m_pos;  // "["
        bool negated = false;
        if (peek() == '^') {
            negated = true;
            ++m_pos;
        }
        out = ClassSet{};
        if (at_end()) return error("unterminated class");
        if (peek() != ']') {
            ClassSet first;
            bool first_is_range = false;
            if (!class_item(first, first_is_range, depth)) return false;
            if (at_operator()) {
                // In [a-z--b] the range would have to be bracketed, as in [[a-z]--b].
                if (first_is_range) return error("a range cannot be an operand of a class set operation");
                const char op = peek();
                out = std::move(first);
                while (at_operator()) {
                    if (peek() != op) return error("mixed class set operations need a nested class");
                    m_pos += 2;
                    if (op == '&' && peek() == '&') return error("\"&&&\" in a class");
                    ClassSet operand;
                    bool is_range = false;
                    if (at_end() || peek() == ']')
                        return error("class set operation without a right operand");
                    if (!class_item(operand, is_range, depth)) return false;
                    if (is_range) return error("a range cannot be an operand of a class set operation");
                    if (op == '&') {
                        out.chars &= operand.chars;
                        std::set<std::string> both;
                        for (const auto& s : out.strings)
                            if (operand.strings.count(s)) both.insert(s);
                        out.strings = std::move(both);
                        // An intersection may hold strings only if both sides may. A subtraction
                        // keeps the left side's flag even when no string is left, so
                        // [^\q{ab}--\q{ab}] is still refused.
                        out.may_contain_strings = out.may_contain_strings && operand.may_contain_strings;
                    } else {
                        out.chars &= ~operand.chars;
                        for (const auto& s : operand.strings) out.strings.erase(s);
                    }
                }
                if (peek() != ']')
                    return error(at_end() ? "unterminated class"
                                          : "mixed class set operations need a nested class");
            } else {
                out = std::move(first);
                while (!at_end() && peek() != ']') {
                    if (at_operator()) return error("mixed class set operations need a nested class");
                    ClassSet item;
                    bool is_range = false;
                    if (!class_item(item, is_range, depth)) return false;
                    out.chars |= item.chars;
                    out.strings.insert(item.strings.begin(), item.strings.end());
                    out.may_contain_strings = out.may_contain_strings || item.may_contain_strings;
                }
            }
        }
        if (at_end()) return error("unterminated class");
        ++m_pos;  // "]"
        // Applied after the operators, so "^" negates the result of the whole class. An empty [^]
        // becomes the full universe, while [] stays empty and matches nothing.
        if (negated) {
            if (out.may_contain_strings) return error("a negated class cannot contain strings");
            out.chars = universe() & ~out.chars;
        }
        return true;
    }

    // One operand of a class, or a range of two characters.
    bool class_item(ClassSet& out, bool& is_range, int depth) {
        is_range = false;
        out = ClassSet{};
        const char c = peek();
        if (c == '[') return nested_class(out, depth + 1);
        if (c == '\\') {
            const char e = peek(1);
            if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W') {
                m_pos += 2;
                // A single "-" after the escape would start a range, which needs a character on
                // both sides; a double one is the subtraction operator and is left for the caller.
                if (peek() == '-' && peek(1) != '-') return error("class escape in a range");
                out = escape_set(e);
                return true;
            }
            if (e == 'p' || e == 'P') return unsupported("property escape");
            if (e == 'q') return class_strings(out);
        }
        char32_t low = 0;
        if (!class_set_character(low)) return false;
        char32_t high = low;
        if (peek() == '-' && peek(1) != '-') {
            ++m_pos;
            if (peek() == '\\' && std::string_view("dDsSwWpPq").find(peek(1)) != std::string_view::npos) {
                return error("class escape in a range");
            }
            if (at_end() || peek() == '[' || peek() == ']') return error("incomplete range in class");
            if (!class_set_character(high)) return false;
            // Compared as written, before case folding: [a-Z] is out of order even with case
            // ignored, because a is 97 and Z is 90. Equal ends are accepted but still count as a
            // range.
            if (high < low) return error("range out of order in class");
            is_range = true;
        }
        add_range(out, low, high);
        return true;
    }

    // At "\q": the strings of "\q{a|bc|}". One of a single code point is a
    // code point of the class; the others are kept as strings.
    bool class_strings(ClassSet& out) {
        m_pos += 2;
        if (peek() != '{') return error("invalid escape \"\\q\"");
        ++m_pos;
        std::string text;
        std::size_t length = 0;
        bool possible = true;  // every code point can match ASCII
        int single = -1;
        auto finish = [&] {
            // The length counts code points read, including those that added nothing to `text`. A
            // string with a code point that cannot match ASCII is dropped whole, never shortened
            // to the part that could match.
            if (length == 1) {
                if (possible) out.chars.set(static_cast<std::size_t>(single));
            } else {
                out.may_contain_strings = true;
                if (possible) out.strings.insert(text);
            }
            text.clear();
            length = 0;
            possible = true;
        };
        while (true) {
            if (at_end()) return error("unterminated \"\\q{\"");
            const char c = peek();
            if (c == '}') {
                ++m_pos;
                finish();
                return true;
            }
            if (c == '|') {
                ++m_pos;
                finish();
                continue;
            }
            char32_t value = 0;
            if (!class_set_character(value)) return false;
            const int f = folded(value);
            ++length;
            if (f < 0) {
                possible = false;
            } else {
                single = f;
                text += static_cast<char>(f);
            }
        }
    }

    // Joins neighbouring code points into ranges and writes both ends in hex, so no character
    // needs escaping: a, b, c and x give [\x61-\x63\x78].
    void emit_class(const ClassSet& set) {
        std::string body;
        for (std::size_t c = 0; c < 128; ++c) {
            if (!set.chars.test(c)) continue;
            std::size_t end = c;
            while (end + 1 < 128 && set.chars.test(end + 1)) ++end;
            body += hex_escape(static_cast<char32_t>(c));
            if (end != c) body += "-" + hex_escape(static_cast<char32_t>(end));
            c = end;
        }
        // An empty set still has to produce a class that consumes one character and fails, so the
        // byte that never matches takes its place.
        if (body.empty()) body = k_never;
        if (set.strings.empty()) {
            m_out += "[" + body + "]";
            return;
        }
        // The longest strings are tried first, the empty string last.
        std::vector<std::string> strings(set.strings.begin(), set.strings.end());
        // Single code points follow the longer strings. For [x\q{ab|cde|}] the output is
        // (?:cde|ab|[\x78]|), whose last, empty branch stands for the empty string. The
        // surrounding group lets a quantifier apply to the whole class.
        std::stable_sort(strings.begin(), strings.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        m_out += "(?:";
        bool empty = false;
        for (const std::string& s : strings) {
            if (s.empty()) {
                empty = true;
                continue;
            }
            for (char ch : s) m_out += literal(static_cast<unsigned char>(ch));
            m_out += '|';
        }
        m_out += "[" + body + "]";
        if (empty) m_out += "|";
        m_out += ")";
    }

    // A view, not a copy: the caller's text must outlive the translator.
    std::string_view m_source;
    bool m_ignore_case;
    std::size_t m_pos = 0;
    std::string m_out;
    std::string m_error;
    ErrorCode m_error_code = ErrorCode::InvalidInput;
    // Names met so far by the parse, used to refuse duplicates. m_capture_names cannot serve for
    // that, as the scan has already filled it with the names of later groups.
    std::set<std::string> m_group_names;
    bool m_atom_nullable = false;  // the last atom read can match the empty string
    // One entry for each capturing group in order of its "(", so its size is also the highest
    // valid backreference.
    std::vector<std::string> m_capture_names;
    int m_class_depth_scan = 0;
};

}  // namespace

// Uses a fresh translator for each call, so nothing carries over between expressions. The returned
// string is independent of `source`, which has to stay valid only during the call.
Result<std::string> translate_regexp(std::string_view source, bool ignore_case) {
    return Translator(source, ignore_case).run();
}

}  // namespace shell::url_pattern
