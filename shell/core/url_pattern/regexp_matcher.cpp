/*
 * Compiles a regular expression into a vector of nodes and matches it by backtracking. A
 * recursive-descent parser fills the vector, where nodes refer to each other by index and "next"
 * links the terms of a sequence in matching order. Matching walks these nodes in
 * continuation-passing style: each construct receives what must follow it and succeeds only if
 * that succeeds too. One state object per search carries captures, step count and overflow flag,
 * so the compiled nodes are not changed by a match. Sets cover ASCII, so a byte of 128 or above
 * matches no set.
 */
#include "regexp_matcher.h"

#include <algorithm>
#include <utility>

#include "shell/text.h"

namespace shell::url_pattern {

namespace {

// Each repetition of a quantified group costs a few frames of recursion; a
// match that would use more stack than this ends in an error. Measured in
// bytes, since frame sizes differ between optimised and sanitised builds.
constexpr std::uintptr_t k_max_stack_bytes = 1024 * 1024;

// Used as a byte position: the base taken in exec minus this value is the stack in use. The
// subtraction is unsigned, so it relies on a stack that grows towards lower addresses.
std::uintptr_t stack_position() {
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// Folds ASCII letters alone: 'K' (75) becomes 'k' (107), and other bytes come back as they are.
unsigned char fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool is_word(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Expects one of d, D, s, S, w or W. Setting bit 0x20 gives the lower-case letter that picks the
// set, and an upper-case letter then inverts it: 'D' (0x44) becomes 'd' (0x64), collects the 10
// digits and ends as the other 118 codes.
std::bitset<128> escape_set(char escape) {
    std::bitset<128> set;
    const char lower = static_cast<char>(escape | 0x20);
    for (unsigned c = 0; c < 128; ++c) {
        const bool in = lower == 'd'   ? (c >= '0' && c <= '9')
                        : lower == 's' ? (c == ' ' || (c >= 0x09 && c <= 0x0D))
                                       : is_word(static_cast<unsigned char>(c));
        set[c] = in;
    }
    if (escape != lower) set.flip();
    return set;
}

}  // namespace

struct RegexpMatcher::State {
    std::string_view input;
    std::vector<std::pair<std::int32_t, std::int32_t>> captures;  // [start, end), -1 when unset
    // Counts over the whole search: exec does not reset it between start positions, so max_steps
    // limits all attempts together.
    std::size_t steps = 0;
    std::size_t max_steps = 0;
    std::uintptr_t stack_base = 0;
    // Stays set once a limit is hit. The calls in progress then return false, so a false result
    // means "no match" only while this is clear.
    bool overflow = false;
};

// Stands for the rest of the match: run receives the position reached and tells whether what
// follows matches from there. Instances live on the stack and refer to one another, so none may
// outlive the call that created it.
struct RegexpMatcher::Continuation {
    virtual bool run(std::int32_t position) const = 0;

protected:
    // Protected and non-virtual, because continuations are locals or temporaries and are not
    // deleted through this type.
    ~Continuation() = default;
};

// Reads the translator's output into nodes.
class RegexpMatcher::Parser {
public:
    Parser(std::string_view source, bool ignore_case, std::vector<Node>& nodes)
        : m_source(source), m_ignore_case(ignore_case), m_nodes(nodes) {}

    // The root is -1 for an empty pattern, and -1 is also what the parse methods return after an
    // error. Only m_error tells the two apart, so it has to be tested before the index is used.
    Result<std::int32_t> run(std::size_t& capture_count) {
        const std::int32_t root = disjunction(false, 0);
        // Without an error, disjunction stops before the end only at a ")" that no group opened.
        if (m_error.empty() && m_pos != m_source.size()) m_error = "unexpected \")\"";
        // Tested after the whole source is read, because a backreference may stand before the
        // group it refers to and the number of groups is known only now.
        if (m_error.empty() && m_highest_backreference > m_captures)
            m_error = "backreference to a missing group";
        if (!m_error.empty()) return fail(m_error_code, "regular expression cannot be matched: " + m_error);
        capture_count = m_captures;
        return root;
    }

private:
    // Reads as '\0' past the end, so callers can look ahead without a bounds check.
    char peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_source.size() ? m_source[m_pos + ahead] : '\0';
    }
    bool at_end() const { return m_pos >= m_source.size(); }

    // Nodes are linked by index because push_back may move the vector's elements, which would
    // invalidate pointers and references to them.
    std::int32_t add(Node node) {
        m_nodes.push_back(std::move(node));
        return static_cast<std::int32_t>(m_nodes.size() - 1);
    }

    // The matcher folds an input byte before it looks it up, so the set must hold folded codes:
    // 'A' and 'b' are stored as 'a' and 'b'.
    std::bitset<128> folded(const std::bitset<128>& set) const {
        if (!m_ignore_case) return set;
        std::bitset<128> out;
        for (unsigned c = 0; c < 128; ++c)
            if (set[c]) out[fold(static_cast<unsigned char>(c))] = true;
        return out;
    }

    std::int32_t disjunction(bool backward, int depth) {
        // Each enclosing group adds one level, so 200 nested groups are accepted and the 201st
        // fails. This bounds the parser's own recursion.
        if (depth > 200) {
            m_error = "nested too deeply";
            m_error_code = ErrorCode::TooComplex;
            return -1;
        }
        std::vector<std::int32_t> branches{alternative(backward, depth)};
        while (m_error.empty() && peek() == '|' && !at_end()) {
            ++m_pos;
            branches.push_back(alternative(backward, depth));
        }
        // A single branch needs no Alternation node. A branch may be -1, as the second one in "a|"
        // is.
        if (branches.size() == 1) return branches[0];
        Node node;
        node.kind = Kind::Alternation;
        node.backward = backward;
        node.children = std::move(branches);
        return add(std::move(node));
    }

    // A sequence of terms, linked in matching order: right to left when backward.
    std::int32_t alternative(bool backward, int depth) {
        std::vector<std::int32_t> terms;
        while (m_error.empty() && !at_end() && peek() != '|' && peek() != ')')
            terms.push_back(term(backward, depth));
        // An empty sequence has no node; match takes -1 as "nothing left here" and runs its
        // continuation at the same position.
        if (!m_error.empty() || terms.empty()) return -1;
        // In "(?<=ab)" the terms a, b become b, a: b is tested on the byte before the position,
        // and a on the byte before that.
        if (backward) std::reverse(terms.begin(), terms.end());
        for (std::size_t i = 0; i + 1 < terms.size(); ++i)
            m_nodes[static_cast<std::size_t>(terms[i])].next = terms[i + 1];
        return terms.front();
    }

    std::int32_t simple(Kind kind, bool backward) {
        Node node;
        node.kind = kind;
        node.backward = backward;
        return add(std::move(node));
    }

    std::int32_t set_node(const std::bitset<128>& set, bool backward) {
        Node node;
        node.kind = Kind::Set;
        node.backward = backward;
        node.set = folded(set);
        return add(std::move(node));
    }

    std::int32_t term(bool backward, int depth) {
        const char c = peek();
        if (c == '^' || c == '$') {
            ++m_pos;
            return simple(c == '^' ? Kind::Start : Kind::End, backward);
        }
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            const bool boundary = peek(1) == 'b';
            m_pos += 2;
            return simple(boundary ? Kind::WordBoundary : Kind::NotWordBoundary, backward);
        }
        // Taken before the atom is parsed, so that quantified can work out which groups the atom
        // contains.
        const std::uint32_t captures_before = static_cast<std::uint32_t>(m_captures);
        std::int32_t atom_node = -1;
        if (c == '(') {
            ++m_pos;
            Node node;
            node.backward = backward;
            bool body_backward = backward;
            if (peek() == '?' && peek(1) == ':') {
                m_pos += 2;
                node.kind = Kind::Group;
            } else if (peek() == '?' && (peek(1) == '=' || peek(1) == '!')) {
                node.kind = Kind::Look;
                node.negative = peek(1) == '!';
                // A lookahead reads forward even inside a lookbehind, so the direction of the body
                // is kept apart from that of the surrounding sequence.
                body_backward = false;
                m_pos += 2;
            } else if (peek() == '?' && peek(1) == '<' && (peek(2) == '=' || peek(2) == '!')) {
                node.kind = Kind::Look;
                node.negative = peek(2) == '!';
                body_backward = true;
                m_pos += 3;
            } else if (peek() == '?') {
                m_error = "unknown group";
                return -1;
            } else {
                node.kind = Kind::Capture;
                // Numbered at the opening parenthesis, before the body is parsed, so an outer
                // group comes before its inner ones: in "((a)b)" the whole is 1 and "a" is 2.
                node.index = static_cast<std::uint32_t>(++m_captures);
            }
            const std::int32_t body = disjunction(body_backward, depth + 1);
            if (!m_error.empty()) return -1;
            if (peek() != ')' || at_end()) {
                m_error = "unterminated group";
                return -1;
            }
            ++m_pos;
            node.children = {body};
            const bool look = node.kind == Kind::Look;
            atom_node = add(std::move(node));
            if (look) return atom_node;
        } else if (c == '[') {
            atom_node = set_node(character_class(), backward);
        } else if (c == '\\') {
            ++m_pos;
            const char e = peek();
            if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W') {
                ++m_pos;
                atom_node = set_node(escape_set(e), backward);
            } else if (e >= '1' && e <= '9') {
                std::uint32_t index = 0;
                while (peek() >= '0' && peek() <= '9' && !at_end()) {
                    // Keeps a long number from overflowing: the index ends at 999999 at most,
                    // while the loop still consumes the remaining digits.
                    if (index < 100000) index = index * 10 + static_cast<std::uint32_t>(peek() - '0');
                    ++m_pos;
                }
                m_highest_backreference = std::max<std::size_t>(m_highest_backreference, index);
                Node node;
                node.kind = Kind::Backreference;
                node.backward = backward;
                node.index = index;
                atom_node = add(std::move(node));
            } else {
                std::bitset<128> set;
                const int code = escaped_code_point();
                if (code < 0) return -1;
                // A code from 128 to 255 leaves the set empty, which makes a node that matches
                // nothing.
                if (code < 128) set[static_cast<std::size_t>(code)] = true;
                atom_node = set_node(set, backward);
            }
        } else if (c == '.') {
            ++m_pos;
            std::bitset<128> set;
            set.set();
            set['\n'] = set['\r'] = false;
            atom_node = set_node(set, backward);
        } else {
            ++m_pos;
            std::bitset<128> set;
            if (static_cast<unsigned char>(c) < 128) set[static_cast<unsigned char>(c)] = true;
            atom_node = set_node(set, backward);
        }
        if (!m_error.empty()) return -1;
        return quantified(atom_node, captures_before, backward);
    }

    // After "\": the escapes of one code point that the translator writes.
    int escaped_code_point() {
        const char e = peek();
        // Both digits must be present. "x41" gives 4 * 16 + 1 = 65 and moves three characters on.
        if (e == 'x' && text::hex_value(peek(1)) >= 0 && text::hex_value(peek(2)) >= 0) {
            const int value = text::hex_value(peek(1)) * 16 + text::hex_value(peek(2));
            m_pos += 3;
            return value;
        }
        if (e == 'n' || e == 'r' || e == 't') {
            ++m_pos;
            return e == 'n' ? '\n' : e == 'r' ? '\r' : '\t';
        }
        m_error = "unexpected escape";
        return -1;
    }

    std::bitset<128> character_class() {
        ++m_pos;  // "["
        bool negated = false;
        if (peek() == '^') {
            negated = true;
            ++m_pos;
        }
        std::bitset<128> set;
        while (m_error.empty()) {
            if (at_end()) {
                m_error = "unterminated class";
                break;
            }
            if (peek() == ']') {
                ++m_pos;
                break;
            }
            int low = class_code_point();
            int high = low;
            // A "-" directly before "]" is an ordinary character, as in "[a-]"; elsewhere after a
            // character it makes a range.
            if (m_error.empty() && peek() == '-' && peek(1) != ']') {
                ++m_pos;
                high = class_code_point();
            }
            // After a failed escape low or high is -1, which must not reach the loop below as a
            // bit index.
            if (!m_error.empty()) break;
            for (int v = low; v <= high && v < 128; ++v) set[static_cast<std::size_t>(v)] = true;
        }
        if (negated) set.flip();
        return set;
    }

    int class_code_point() {
        const char c = peek();
        if (c == '\\') {
            ++m_pos;
            return escaped_code_point();
        }
        ++m_pos;
        return static_cast<unsigned char>(c);
    }

    std::int32_t quantified(std::int32_t atom_node, std::uint32_t captures_before, bool backward) {
        std::uint32_t min = 0, max = 0;
        const char c = peek();
        if (c == '*') {
            min = 0, max = k_unbounded;
        } else if (c == '+') {
            min = 1, max = k_unbounded;
        } else if (c == '?') {
            min = 0, max = 1;
        } else if (c == '{') {
            std::size_t at = m_pos + 1;
            auto number = [&](std::uint32_t& value) {
                const std::size_t start = at;
                value = 0;
                while (at < m_source.size() && m_source[at] >= '0' && m_source[at] <= '9') {
                    // The last digit is accepted below 100000000, so the value ends at 999999999
                    // at most and fits in 32 bits.
                    if (value < 100000000)
                        value = value * 10 + static_cast<std::uint32_t>(m_source[at] - '0');
                    ++at;
                }
                return at > start;
            };
            // m_pos has not moved yet, so returning here leaves the "{" to be read as an ordinary
            // character by the next term.
            if (!number(min)) return atom_node;
            // "{3}" gives 3 and 3, "{2,5}" gives 2 and 5, and "{2,}" gives 2 and k_unbounded.
            max = min;
            if (at < m_source.size() && m_source[at] == ',') {
                ++at;
                if (!number(max)) max = k_unbounded;
            }
            if (at >= m_source.size() || m_source[at] != '}') return atom_node;
            // Stops on the "}", so that the shared increment below steps over it as it does over
            // "*", "+" and "?".
            m_pos = at;
        } else {
            return atom_node;
        }
        ++m_pos;
        Node node;
        node.kind = Kind::Repeat;
        node.backward = backward;
        node.min = min;
        node.max = max;
        if (peek() == '?') {
            node.greedy = false;
            ++m_pos;
        }
        // These two describe the slots that repeat clears before each iteration. In
        // "(a)(?:(b)(c))*" one group comes before the atom and three exist after it, so
        // first_capture is 2 and capture_span is 2.
        node.first_capture = captures_before + 1;
        node.capture_span = static_cast<std::uint32_t>(m_captures) - captures_before;
        node.children = {atom_node};
        return add(std::move(node));
    }

    std::string_view m_source;
    bool m_ignore_case;
    std::vector<Node>& m_nodes;
    std::size_t m_pos = 0;
    std::size_t m_captures = 0;
    std::size_t m_highest_backreference = 0;
    std::string m_error;
    // The translator's output is well formed; anything else it hands over is
    // a form this matcher does not take.
    ErrorCode m_error_code = ErrorCode::Unsupported;
};

// ignore_case goes both to the parser, which folds the sets, and to the matcher, which folds the
// input; the two have to agree.
Result<RegexpMatcher> RegexpMatcher::compile(std::string_view translated, bool ignore_case) {
    RegexpMatcher matcher;
    matcher.m_ignore_case = ignore_case;
    Parser parser(translated, ignore_case, matcher.m_nodes);
    auto root = parser.run(matcher.m_capture_count);
    if (!root) return fail(root.error());
    matcher.m_root = *root;
    return matcher;
}

// Matches the sequence that starts at node index from position, then runs next. A false result
// tells the caller to try its next choice, so a node that changes captures must put them back
// before it returns false, unless the search has overflowed.
bool RegexpMatcher::match(State& state, std::int32_t index, std::int32_t position,
                          const Continuation& next) const {
    if (index < 0) return next.run(position);
    if (state.overflow) return false;
    // The step count bounds the running time and the stack test bounds the recursion, since each
    // matched node calls deeper instead of returning first.
    if (++state.steps > state.max_steps || state.stack_base - stack_position() > k_max_stack_bytes) {
        state.overflow = true;
        return false;
    }

    const Node& node = m_nodes[static_cast<std::size_t>(index)];
    const auto length = static_cast<std::int32_t>(state.input.size());
    auto at = [&](std::int32_t i) {
        return static_cast<unsigned char>(state.input[static_cast<std::size_t>(i)]);
    };
    auto same = [&](unsigned char a, unsigned char b) { return m_ignore_case ? fold(a) == fold(b) : a == b; };

    // Goes on with the rest of this node's sequence, then `next`.
    struct Then final : Continuation {
        const RegexpMatcher& m;
        State& s;
        std::int32_t node;
        const Continuation& k;
        Then(const RegexpMatcher& matcher, State& state, std::int32_t n, const Continuation& after)
            : m(matcher), s(state), node(n), k(after) {}
        bool run(std::int32_t p) const override { return m.match(s, node, p, k); }
    };

    switch (node.kind) {
        case Kind::Set: {
            // A backward term tests the byte before the position: at 3 it reads index 2 and goes
            // on from 2.
            const std::int32_t from = node.backward ? position - 1 : position;
            if (from < 0 || from >= length) return false;
            unsigned char c = at(from);
            if (c >= 128) return false;
            if (m_ignore_case) c = fold(c);
            if (!node.set[c]) return false;
            return match(state, node.next, node.backward ? position - 1 : position + 1, next);
        }
        case Kind::Start:
            return position == 0 && match(state, node.next, position, next);
        case Kind::End:
            return position == length && match(state, node.next, position, next);
        case Kind::WordBoundary:
        case Kind::NotWordBoundary: {
            const bool before = position > 0 && is_word(at(position - 1));
            const bool after = position < length && is_word(at(position));
            // Between the letters of "ab" both sides are word characters, so before != after is
            // false: WordBoundary fails there and NotWordBoundary goes on.
            if ((before != after) != (node.kind == Kind::WordBoundary)) return false;
            return match(state, node.next, position, next);
        }
        case Kind::Alternation: {
            // Each branch runs with the rest of the pattern as its continuation, so a branch that
            // matches by itself but makes a later node fail is given up for the next one.
            const Then then(*this, state, node.next, next);
            for (std::int32_t branch : node.children) {
                if (match(state, branch, position, then)) return true;
                if (state.overflow) return false;
            }
            return false;
        }
        case Kind::Group:
            // The temporary continuation lives until this call returns, which covers the whole
            // time the body can refer to it.
            return match(state, node.children[0], position, Then(*this, state, node.next, next));
        case Kind::Capture: {
            struct Close final : Continuation {
                const RegexpMatcher& m;
                State& s;
                const Node& n;
                std::int32_t start;
                const Continuation& k;
                Close(const RegexpMatcher& matcher, State& state, const Node& node, std::int32_t from,
                      const Continuation& after)
                    : m(matcher), s(state), n(node), start(from), k(after) {}
                bool run(std::int32_t p) const override {
                    auto& slot = s.captures[n.index];
                    const auto saved = slot;
                    // A backward body ends to the left of where it began, so the ends are swapped
                    // to keep start <= end: from 3 down to 1 is stored as {1, 3}.
                    slot = n.backward ? std::pair{p, start} : std::pair{start, p};
                    if (m.match(s, n.next, p, k)) return true;
                    // The rest failed with this capture, so the earlier value returns before the
                    // body tries another way to match.
                    slot = saved;
                    return false;
                }
            };
            return match(state, node.children[0], position, Close(*this, state, node, position, next));
        }
        case Kind::Look: {
            struct Succeed final : Continuation {
                bool run(std::int32_t) const override { return true; }
            };
            const auto saved = state.captures;
            // Succeed accepts the first way the body matches, and a later failure does not come
            // back to try another. The rest continues from the original position, so the body
            // consumes no input.
            const bool found = match(state, node.children[0], position, Succeed());
            if (state.overflow) return false;
            if (node.negative) {
                // Whatever the body captured is undone, so groups inside a negative lookaround
                // have no effect on what follows.
                state.captures = saved;
                return !found && match(state, node.next, position, next);
            }
            if (!found) {
                state.captures = saved;
                return false;
            }
            // Captures set inside a positive lookaround stay visible to the rest of the pattern
            // and are undone only if that rest fails.
            if (match(state, node.next, position, next)) return true;
            state.captures = saved;
            return false;
        }
        case Kind::Backreference: {
            const auto [start, end] = state.captures[node.index];
            // An unset group matches the empty string, so "(?:(a)|b)\1" accepts "b".
            if (start < 0) return match(state, node.next, position, next);
            const std::int32_t size = end - start;
            // For a captured text of 2 bytes at position 5, forward matching compares bytes 5 and
            // 6 and goes on at 7; backward matching compares 3 and 4 and goes on at 3.
            const std::int32_t from = node.backward ? position - size : position;
            if (from < 0 || from + size > length) return false;
            for (std::int32_t i = 0; i < size; ++i)
                if (!same(at(start + i), at(from + i))) return false;
            return match(state, node.next, node.backward ? from : position + size, next);
        }
        case Kind::Repeat:
            return repeat(state, node, node.min, node.max, position, next);
    }
    return false;
}

// min and max are the iterations still required and still allowed, not the node's own bounds. For
// a general body, each round calls back here through Again with both lowered by one, except that
// min stops at 0 and k_unbounded stays as it is.
bool RegexpMatcher::repeat(State& state, const Node& node, std::uint32_t min, std::uint32_t max,
                           std::int32_t position, const Continuation& next) const {
    if (max == 0) return match(state, node.next, position, next);
    if (state.overflow) return false;
    if (++state.steps > state.max_steps || state.stack_base - stack_position() > k_max_stack_bytes) {
        state.overflow = true;
        return false;
    }

    // One code point repeated: each iteration takes exactly one, so the runs
    // are tried in a loop rather than one recursion per iteration.
    const Node& atom = m_nodes[static_cast<std::size_t>(node.children[0])];
    // A negative next means that the body is this one set and nothing more. A set has no captures,
    // so this path has no slots to clear or restore.
    if (atom.kind == Kind::Set && atom.next < 0) {
        const auto length = static_cast<std::int32_t>(state.input.size());
        std::uint32_t run = 0;
        while (run < max) {
            const std::int32_t at = node.backward ? position - static_cast<std::int32_t>(run) - 1
                                                  : position + static_cast<std::int32_t>(run);
            if (at < 0 || at >= length) break;
            unsigned char c = static_cast<unsigned char>(state.input[static_cast<std::size_t>(at)]);
            if (c >= 128) break;
            if (m_ignore_case) c = fold(c);
            if (!atom.set[c]) break;
            ++run;
        }
        // The run is the longest possible, so if it is below the minimum no shorter count can
        // help.
        if (run < min) return false;
        auto end_at = [&](std::uint32_t count) {
            return node.backward ? position - static_cast<std::int32_t>(count)
                                 : position + static_cast<std::int32_t>(count);
        };
        if (node.greedy) {
            // With a run of 3 and a minimum of 1 this tries 3, 2 and 1. The unsigned count is
            // compared before it is lowered, so a minimum of 0 still ends after trying 0.
            for (std::uint32_t count = run + 1; count-- > min;) {
                if (++state.steps > state.max_steps) state.overflow = true;
                if (state.overflow) return false;
                if (match(state, node.next, end_at(count), next)) return true;
            }
        } else {
            // The lazy form tries the same counts from the smallest up, and takes more input only
            // when the rest fails.
            for (std::uint32_t count = min; count <= run; ++count) {
                if (++state.steps > state.max_steps) state.overflow = true;
                if (state.overflow) return false;
                if (match(state, node.next, end_at(count), next)) return true;
            }
        }
        return false;
    }

    // After one more iteration: an empty one past the minimum is rejected.
    struct Again final : Continuation {
        const RegexpMatcher& m;
        State& s;
        const Node& n;
        std::uint32_t min, max;
        std::int32_t start;
        const Continuation& k;
        Again(const RegexpMatcher& matcher, State& state, const Node& node, std::uint32_t low,
              std::uint32_t high, std::int32_t from, const Continuation& after)
            : m(matcher), s(state), n(node), min(low), max(high), start(from), k(after) {}
        bool run(std::int32_t p) const override {
            // Without this test an optional iteration that consumes nothing could repeat at the
            // same position until a limit is hit. Required iterations may be empty, so "(?:a*){2}"
            // still matches an empty input.
            if (min == 0 && p == start) return false;
            return m.repeat(s, n, min == 0 ? 0 : min - 1, max == k_unbounded ? k_unbounded : max - 1, p, k);
        }
    };
    const Again again(*this, state, node, min, max, position, next);
    // Each iteration starts with the atom's own captures cleared.
    const auto first = state.captures.begin() + node.first_capture;
    // For "(?:(a)|b)*" on "ab", the first iteration captures "a" and the second takes the other
    // branch. Clearing in between leaves the group unset at the end instead of holding the old
    // "a". The copy brings back the previous iteration's captures when another one fails.
    const std::vector<std::pair<std::int32_t, std::int32_t>> saved(first, first + node.capture_span);
    auto clear = [&] {
        std::fill(first, first + node.capture_span, std::pair<std::int32_t, std::int32_t>{-1, -1});
    };
    auto restore = [&] { std::copy(saved.begin(), saved.end(), first); };
    // While iterations are still required, skipping the body is not a choice, so its failure is
    // the failure of the whole repeat.
    if (min != 0) {
        clear();
        if (match(state, node.children[0], position, again)) return true;
        restore();
        return false;
    }
    // Lazy: the rest of the pattern is tried first, with the captures untouched, and the body only
    // when that fails.
    if (!node.greedy) {
        if (match(state, node.next, position, next)) return true;
        if (state.overflow) return false;
        clear();
        if (match(state, node.children[0], position, again)) return true;
        restore();
        return false;
    }
    // Greedy: one more iteration is tried first. If it fails, the captures must be restored before
    // the rest runs, or the groups of the last successful iteration would appear unset.
    clear();
    if (match(state, node.children[0], position, again)) return true;
    restore();
    if (state.overflow) return false;
    return match(state, node.next, position, next);
}

// Returns the captures of the first start position that matches. The caller has to tell three
// results apart: an error when a limit was hit, an empty optional for no match, and otherwise
// group_count entries.
Result<std::optional<Captures>> RegexpMatcher::exec(std::string_view input, std::size_t group_count,
                                                    std::size_t max_steps) const {
    State state;
    state.input = input;
    state.max_steps = max_steps;
    state.stack_base = stack_position();
    struct Done final : Continuation {
        bool run(std::int32_t) const override { return true; }
    };
    bool found = false;
    // The end position is included, so a pattern that can match the empty string is tried there
    // too, and an empty input gets one attempt.
    for (std::size_t start = 0; start <= input.size() && !found; ++start) {
        // Groups count from 1, so slot 0 stays unused and the vector needs one extra entry.
        state.captures.assign(m_capture_count + 1, {-1, -1});
        found = match(state, m_root, static_cast<std::int32_t>(start), Done());
        // An overflow ends the search at once: the false from match then says nothing about the
        // input, and moving to the next start could hide that.
        if (state.overflow)
            return fail(ErrorCode::TooComplex,
                        "regular expression match needs more backtracking or nesting than allowed");
    }
    if (!found) return std::optional<Captures>();
    Captures captures;
    captures.reserve(group_count);
    for (std::size_t i = 1; i <= group_count; ++i) {
        // group_count comes from the caller and may differ from the compiled number: groups the
        // pattern lacks are returned as nullopt, and those beyond group_count are left out.
        const auto [start, end] = i <= m_capture_count ? state.captures[i] : std::pair{-1, -1};
        if (start < 0) {
            captures.emplace_back(std::nullopt);
        } else {
            // The text is copied, so the result does not depend on how long the input buffer
            // lives.
            captures.emplace_back(std::string(
                input.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
        }
    }
    return std::optional<Captures>(std::move(captures));
}

}  // namespace shell::url_pattern
