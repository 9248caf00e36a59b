#pragma once

// UTF-8 reading and writing for pattern strings and labels. Reading follows the
// Encoding Standard's decoder: each maximal ill-formed subsequence becomes one
// U+FFFD, and nothing is read past the end of the input.

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::url_pattern {

inline constexpr char32_t k_replacement_character = 0xFFFD;

// Decodes the code point that starts at `index` and moves `index` past it.
// `index` must be less than `text.size()`.
inline char32_t decode_utf8(std::string_view text, std::size_t& index) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(index);
    if (lead < 0x80) {
        ++index;
        return lead;
    }
    std::size_t needed = 0;
    char32_t value = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        value = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        ++index;
        return k_replacement_character;
    }
    ++index;
    for (std::size_t seen = 0; seen < needed; ++seen) {
        if (index >= text.size()) return k_replacement_character;
        const unsigned char next = byte(index);
        if (next < lower || next > upper) return k_replacement_character;
        lower = 0x80;
        upper = 0xBF;
        value = (value << 6) | (next & 0x3F);
        ++index;
    }
    return value;
}

inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The input as a scalar value string: ill-formed sequences replaced by U+FFFD.
inline std::string to_scalar_value_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t start = index;
        const char32_t c = decode_utf8(text, index);
        if (c == k_replacement_character) {
            append_utf8(out, c);
        } else {
            out.append(text.substr(start, index - start));
        }
    }
    return out;
}

}  // namespace shell::url_pattern
