#include "part_matcher.h"

#include <type_traits>
#include <utility>

namespace shell::url_pattern {

namespace {

// Bound on the nesting of the backtracking search (one level per pending
// continuation; a repeated group takes a few per repetition). A level costs
// 300 to 600 bytes of stack depending on the build, so this stays well inside
// the 1 MiB main-thread stack of the Windows build. With the bound on steps,
// a match that would exceed it ends in an error instead of exhausting the
// stack or the clock.
constexpr std::size_t k_max_depth = 1000;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

struct PartMatcher::State {
    std::string_view input;
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> captures;
    std::size_t depth = 0;
    std::size_t steps = 0;
    std::size_t max_steps = 0;
    bool aborted = false;
};

// A non-owning reference to a callable taking the position reached so far.
class PartMatcher::Continuation {
public:
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Continuation>)
    Continuation(const F& f)  // NOLINT: implicit on purpose, callers pass lambdas
        : m_object(&f), m_call([](const void* object, std::size_t position) {
              return (*static_cast<const F*>(object))(position);
          }) {}

    bool operator()(std::size_t position) const { return m_call(m_object, position); }

private:
    const void* m_object;
    bool (*m_call)(const void*, std::size_t);
};

std::size_t PartMatcher::add(Node node) {
    m_nodes.push_back(std::move(node));
    return m_nodes.size() - 1;
}

PartMatcher PartMatcher::build(const PartList& parts, const CompileOptions& options) {
    PartMatcher matcher;
    matcher.m_has_delimiter = !options.delimiter.empty();
    matcher.m_delimiter = matcher.m_has_delimiter ? options.delimiter[0] : '\0';
    matcher.m_ignore_case = options.ignore_case;

    auto literal = [&](const std::string& text) { return matcher.add(Node{Kind::Literal, text, {}, 0, false, 0}); };
    auto sequence = [&](std::vector<std::size_t> children) {
        return matcher.add(Node{Kind::Sequence, {}, std::move(children), 0, false, 0});
    };
    auto capture = [&](std::size_t index, std::size_t child) {
        return matcher.add(Node{Kind::Capture, {}, {child}, index, false, 0});
    };
    auto repeat = [&](std::size_t child, std::uint8_t min, bool unbounded) {
        return matcher.add(Node{Kind::Repeat, {}, {child}, 0, unbounded, min});
    };
    auto repeat_for = [&](std::size_t child, Modifier modifier) {
        switch (modifier) {
            case Modifier::Optional: return repeat(child, 0, false);
            case Modifier::ZeroOrMore: return repeat(child, 0, true);
            case Modifier::OneOrMore: return repeat(child, 1, true);
            case Modifier::None: break;
        }
        return child;
    };

    std::vector<std::size_t> top;
    for (const Part& part : parts) {
        // Mirrors generate_regular_expression_and_name_list, form by form.
        if (part.type == PartType::FixedText) {
            top.push_back(repeat_for(literal(part.value), part.modifier));
            continue;
        }
        const std::size_t index = matcher.m_group_count++;
        const Kind wildcard = part.type == PartType::SegmentWildcard ? Kind::Segment : Kind::Full;
        auto value = [&] { return matcher.add(Node{wildcard, {}, {}, 0, false, 0}); };
        const bool repeated = part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore;
        if (part.prefix.empty() && part.suffix.empty()) {
            // "(R)", "(R)?", "((?:R)*)", "((?:R)+)"
            if (!repeated) {
                top.push_back(repeat_for(capture(index, value()), part.modifier));
            } else {
                top.push_back(capture(index, repeat_for(value(), part.modifier)));
            }
            continue;
        }
        if (!repeated) {
            // "(?:P(R)S)" and "(?:P(R)S)?"
            top.push_back(repeat_for(sequence({literal(part.prefix), capture(index, value()), literal(part.suffix)}),
                                     part.modifier));
            continue;
        }
        // "(?:P((?:R)(?:SP(?:R))*)S)", optional as a whole for "*".
        const std::size_t more = repeat(sequence({literal(part.suffix + part.prefix), value()}), 0, true);
        const std::size_t whole =
            sequence({literal(part.prefix), capture(index, sequence({value(), more})), literal(part.suffix)});
        top.push_back(part.modifier == Modifier::ZeroOrMore ? repeat(whole, 0, false) : whole);
    }
    matcher.m_root = sequence(std::move(top));
    return matcher;
}

bool PartMatcher::match_sequence(State& state, const Node& node, std::size_t index, std::size_t position,
                                 const Continuation& next) const {
    if (index == node.children.size()) return next(position);
    return match(state, node.children[index], position, [&](std::size_t reached) {
        return match_sequence(state, node, index + 1, reached, next);
    });
}

bool PartMatcher::match_repeat(State& state, const Node& node, std::uint8_t min, bool unbounded,
                               std::size_t position, const Continuation& next) const {
    // The script engine's repeat: greedy, and an iteration beyond the minimum
    // that consumes nothing does not count.
    const auto more = [&](std::size_t reached) {
        if (min == 0 && reached == position) return false;
        if (!unbounded) return next(reached);  // at most one iteration
        return match_repeat(state, node, min > 0 ? static_cast<std::uint8_t>(min - 1) : 0, true, reached, next);
    };
    // A failed iteration leaves the captures as they were: each capture
    // undoes its own update when what follows it fails.
    if (min != 0) return match(state, node.children[0], position, more);
    if (match(state, node.children[0], position, more)) return true;
    if (state.aborted) return false;
    return next(position);
}

bool PartMatcher::match(State& state, std::size_t index, std::size_t position, const Continuation& next) const {
    if (state.aborted) return false;
    if (++state.steps > state.max_steps || state.depth >= k_max_depth) {
        state.aborted = true;
        return false;
    }
    struct DepthGuard {
        std::size_t& depth;
        explicit DepthGuard(std::size_t& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(state.depth);

    const Node& node = m_nodes[index];
    const std::string_view input = state.input;
    switch (node.kind) {
        case Kind::Literal: {
            if (input.size() - position < node.text.size()) return false;
            for (std::size_t i = 0; i < node.text.size(); ++i) {
                const char a = input[position + i];
                const char b = node.text[i];
                if (m_ignore_case ? ascii_lower(a) != ascii_lower(b) : a != b) return false;
            }
            return next(position + node.text.size());
        }
        case Kind::Segment: {
            // "[^d]+?": as few characters as possible, at least one, none the delimiter.
            for (std::size_t end = position + 1; end <= input.size(); ++end) {
                if (m_has_delimiter && input[end - 1] == m_delimiter) break;
                if (next(end)) return true;
                if (state.aborted) return false;
            }
            return false;
        }
        case Kind::Full: {
            // ".*": as many characters as possible, up to a line terminator.
            std::size_t end = position;
            while (end < input.size() && input[end] != '\n' && input[end] != '\r') ++end;
            while (true) {
                if (next(end)) return true;
                if (state.aborted || end == position) return false;
                --end;
            }
        }
        case Kind::Sequence:
            return match_sequence(state, node, 0, position, next);
        case Kind::Capture:
            return match(state, node.children[0], position, [&](std::size_t reached) {
                auto& slot = state.captures[node.capture];
                const auto old = slot;
                slot = std::make_pair(position, reached);
                if (next(reached)) return true;
                slot = old;
                return false;
            });
        case Kind::Repeat:
            return match_repeat(state, node, node.min, node.unbounded, position, next);
    }
    return false;
}

Result<std::optional<Captures>> PartMatcher::exec(std::string_view input, std::size_t max_steps) const {
    State state;
    state.input = input;
    state.max_steps = max_steps;
    state.captures.resize(m_group_count);
    const bool matched = match(state, m_root, 0, [&](std::size_t reached) { return reached == input.size(); });
    if (state.aborted)
        return fail(ErrorCode::TooComplex, "input needs more backtracking than the matcher allows");
    if (!matched) return std::optional<Captures>();
    Captures captures;
    captures.reserve(m_group_count);
    for (const auto& slot : state.captures) {
        if (slot) {
            captures.emplace_back(std::string(input.substr(slot->first, slot->second - slot->first)));
        } else {
            captures.emplace_back(std::nullopt);
        }
    }
    return std::optional<Captures>(std::move(captures));
}

}  // namespace shell::url_pattern
