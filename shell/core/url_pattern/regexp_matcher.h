#pragma once

// Our own backtracking matcher for the regular expressions of components with
// regexp groups. It reads the translator's output (translate_regexp): classes
// already evaluated into ASCII sets, literals as letters, digits or \xHH, and
// the script engine's groups, lookarounds, backreferences and quantifiers.
// It matches as the script engine does: a quantified group's captures are
// cleared on each repetition, a repetition that matches nothing once its
// minimum is met is rejected, a backreference to an unset group matches the
// empty string, and a lookbehind matches right to left.
//
// Matching is bounded: more backtracking steps than `max_steps`, or nesting
// deeper than the matcher allows itself, ends the match in an error instead
// of exhausting time or stack.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "part_matcher.h"
#include "shell/result.h"

namespace shell::url_pattern {

class RegexpMatcher {
public:
    // `translated` comes from translate_regexp with the same `ignore_case`.
    static Result<RegexpMatcher> compile(std::string_view translated, bool ignore_case);

    static constexpr std::size_t k_default_max_steps = 1'000'000;

    // Searches `input` (the expressions are anchored, so this is a match of
    // the whole input). Captures 1 to `group_count`; no value for no match.
    Result<std::optional<Captures>> exec(std::string_view input, std::size_t group_count,
                                         std::size_t max_steps = k_default_max_steps) const;

    std::size_t capture_count() const { return m_capture_count; }

private:
    enum class Kind : std::uint8_t {
        Set,    // one code point of `set`
        Start,  // ^
        End,    // $
        WordBoundary,
        NotWordBoundary,
        Alternation,    // `children`, tried in order
        Capture,        // `children[0]` into capture `index`
        Group,          // `children[0]`, no capture
        Look,           // `children[0]` ahead or behind, `negative`
        Backreference,  // capture `index`
        Repeat,         // `children[0]`, `min` to `max` times; captures `first_capture` .. + `capture_span`
    };
    static constexpr std::uint32_t k_unbounded = 0xFFFFFFFFu;
    struct Node {
        Kind kind = Kind::Set;
        bool backward = false;                              // inside a lookbehind: matched right to left
        bool negative = false;                              // Look
        bool greedy = true;                                 // Repeat
        std::bitset<128> set;                               // Set
        std::uint32_t index = 0;                            // Capture, Backreference
        std::uint32_t min = 0, max = 0;                     // Repeat
        std::uint32_t first_capture = 0, capture_span = 0;  // Repeat
        std::vector<std::int32_t> children;                 // Alternation: one sequence head per branch
        std::int32_t next = -1;                             // the following node of the same sequence
    };
    struct State;
    struct Continuation;
    class Parser;

    bool match(State& state, std::int32_t node, std::int32_t position, const Continuation& next) const;
    bool repeat(State& state, const Node& node, std::uint32_t min, std::uint32_t max, std::int32_t position,
                const Continuation& next) const;

    std::vector<Node> m_nodes;
    std::int32_t m_root = -1;
    std::size_t m_capture_count = 0;
    bool m_ignore_case = false;
};

}  // namespace shell::url_pattern
