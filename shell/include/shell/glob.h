#pragma once

// Whole-string, case-sensitive glob matching for window and web-view labels:
// `*`, `?`, `[...]`, `[!...]` and backslash escapes.
//
//   *        any run of characters, also the empty one
//   ?        exactly one character
//   [abc]    one of the listed characters; `a-z` is a range
//   [!abc]   one character that is not listed
//   \c       the character c itself, also inside brackets
//
// Inside brackets a `]` right after `[` or `[!` is a member, and so is a `-`
// at the start or the end. Characters are Unicode scalar values read from
// UTF-8; a byte that is not valid UTF-8 stands for U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/result.h"

namespace shell {

class Glob {
public:
    // Fails for a malformed pattern (an unclosed bracket, a trailing backslash,
    // a range whose end comes before its start).
    static Result<Glob> compile(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& source() const { return m_source; }

private:
    enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set };
    struct Element {
        Kind kind = Kind::Literal;
        bool negated = false;
        char32_t literal = 0;
        // Inclusive ranges, for Kind::Set.
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };

    bool element_matches(const Element& element, char32_t c) const;

    std::string m_source;
    std::vector<Element> m_elements;
    // The one text a pattern without wildcards matches, as UTF-8.
    std::optional<std::string> m_literal;
};

}  // namespace shell
