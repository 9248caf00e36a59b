#include "shell/glob.h"

#include <algorithm>

#include "shell/text.h"

namespace shell {

namespace {

std::vector<char32_t> decode_all(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) out.push_back(text::decode_utf8(text, index));
    return out;
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
    Glob glob;
    glob.m_source = std::string(pattern);
    const std::vector<char32_t> cps = decode_all(pattern);
    std::size_t i = 0;
    while (i < cps.size()) {
        const char32_t c = cps[i];
        Element element;
        if (c == U'\\') {
            if (i + 1 >= cps.size())
                return fail(ErrorCode::InvalidInput, "glob \"" + glob.m_source + "\" ends in a backslash");
            element.literal = cps[i + 1];
            i += 2;
        } else if (c == U'*') {
            // Consecutive stars mean the same as one.
            element.kind = Kind::AnyRun;
            while (i < cps.size() && cps[i] == U'*') ++i;
        } else if (c == U'?') {
            element.kind = Kind::AnyOne;
            ++i;
        } else if (c == U'[') {
            element.kind = Kind::Set;
            std::size_t j = i + 1;
            if (j < cps.size() && cps[j] == U'!') {
                element.negated = true;
                ++j;
            }
            const std::size_t first = j;
            bool closed = false;
            while (j < cps.size()) {
                char32_t low = cps[j];
                if (low == U']' && j != first) {
                    closed = true;
                    ++j;
                    break;
                }
                if (low == U'\\') {
                    if (j + 1 >= cps.size()) break;
                    low = cps[++j];
                }
                ++j;
                char32_t high = low;
                // A `-` followed by something other than the closing bracket makes a range.
                if (j + 1 < cps.size() && cps[j] == U'-' && cps[j + 1] != U']') {
                    j += 1;
                    high = cps[j];
                    if (high == U'\\') {
                        if (j + 1 >= cps.size()) break;
                        high = cps[++j];
                    }
                    ++j;
                    if (high < low)
                        return fail(ErrorCode::InvalidInput,
                                    "glob \"" + glob.m_source + "\" has a range that runs backwards");
                }
                element.ranges.emplace_back(low, high);
            }
            if (!closed)
                return fail(ErrorCode::InvalidInput,
                            "glob \"" + glob.m_source + "\" has an unclosed bracket");
            i = j;
        } else {
            element.literal = c;
            ++i;
        }
        glob.m_elements.push_back(std::move(element));
    }
    // A pattern of literals alone matches one text: compare its bytes. Not
    // when it holds U+FFFD, which also stands for bytes that are no UTF-8.
    const bool literal_only = std::ranges::all_of(glob.m_elements, [](const Element& element) {
        return element.kind == Kind::Literal && element.literal != text::k_replacement_character;
    });
    if (literal_only) {
        std::string bytes;
        for (const auto& element : glob.m_elements) text::append_utf8(bytes, element.literal);
        glob.m_literal = std::move(bytes);
    }
    return glob;
}

bool Glob::element_matches(const Element& element, char32_t c) const {
    switch (element.kind) {
        case Kind::Literal:
            return element.literal == c;
        case Kind::AnyOne:
            return true;
        case Kind::Set: {
            bool inside = false;
            for (const auto& [low, high] : element.ranges) {
                if (c >= low && c <= high) {
                    inside = true;
                    break;
                }
            }
            return inside != element.negated;
        }
        case Kind::AnyRun:
            break;
    }
    return false;
}

bool Glob::matches(std::string_view text) const {
    if (m_literal) return text == *m_literal;
    const std::vector<char32_t> cps = decode_all(text);
    // Two cursors with one backtrack point: the latest star. Each star only
    // ever needs to swallow one more character, so this is linear per star.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = m_elements.size();
    std::size_t star_text = 0;
    while (t < cps.size()) {
        if (p < m_elements.size() && m_elements[p].kind == Kind::AnyRun) {
            star = p++;
            star_text = t;
        } else if (p < m_elements.size() && element_matches(m_elements[p], cps[t])) {
            ++p;
            ++t;
        } else if (star != m_elements.size()) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < m_elements.size() && m_elements[p].kind == Kind::AnyRun) ++p;
    return p == m_elements.size();
}

}  // namespace shell
