#pragma once

// Matches a part list without a regular-expression engine, for components
// whose parts are only fixed text and wildcards (every pattern this system
// uses). It follows the generated regular expression's backtracking order
// exactly, so groups capture what the regular expression would capture, but
// it never recurses per input character: a wildcard scans in a loop.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parts.h"
#include "shell/result.h"

namespace shell::url_pattern {

using Captures = std::vector<std::optional<std::string>>;

class PartMatcher {
public:
    // `parts` must hold no regexp part.
    static PartMatcher build(const PartList& parts, const CompileOptions& options);

    // Backtracking steps allowed for one input.
    static constexpr std::size_t k_default_max_steps = 1'000'000;

    // One capture per group, in order, or no value when the input does not
    // match. An input that needs more backtracking than `max_steps` is an
    // error.
    Result<std::optional<Captures>> exec(std::string_view input, std::size_t max_steps = k_default_max_steps) const;

private:
    enum class Kind : std::uint8_t { Literal, Segment, Full, Sequence, Capture, Repeat };
    struct Node {
        Kind kind = Kind::Literal;
        std::string text;                 // Literal
        std::vector<std::size_t> children;  // Sequence; one child for Capture and Repeat
        std::size_t capture = 0;          // Capture
        bool unbounded = false;           // Repeat: max is infinite, else 1
        std::uint8_t min = 0;             // Repeat
    };
    struct State;
    class Continuation;

    std::size_t add(Node node);
    bool match(State& state, std::size_t node, std::size_t position, const Continuation& next) const;
    bool match_sequence(State& state, const Node& node, std::size_t index, std::size_t position,
                        const Continuation& next) const;
    bool match_repeat(State& state, const Node& node, std::uint8_t min, bool unbounded, std::size_t position,
                      const Continuation& next) const;

    std::vector<Node> m_nodes;
    std::size_t m_root = 0;
    std::size_t m_group_count = 0;
    char m_delimiter = 0;
    bool m_has_delimiter = false;
    bool m_ignore_case = false;
};

}  // namespace shell::url_pattern
