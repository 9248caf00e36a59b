#pragma once

// Byte-level text helpers shared by the URL parser, the URL Pattern library,
// the label glob and the bridge: UTF-8 reading and writing, hexadecimal digits
// and percent-decoding.
//
// UTF-8 is read as the Encoding Standard's decoder reads it: each maximal
// ill-formed subsequence becomes one U+FFFD, and nothing is read past the end.

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::text {

inline constexpr char32_t k_replacement_character = 0xFFFD;

// Decodes the code point that starts at `index` and moves `index` past it
// (past the maximal ill-formed subsequence when there is none).
// `index` must be less than `text.size()`.
inline char32_t decode_utf8(std::string_view text, std::size_t& index) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(index++);
    if (lead < 0x80) return lead;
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
        return k_replacement_character;
    }
    for (std::size_t seen = 0; seen < needed; ++seen) {
        if (index >= text.size()) return k_replacement_character;
        const unsigned char next = byte(index);
        // A byte out of range ends the subsequence and is read again.
        if (next < lower || next > upper) return k_replacement_character;
        lower = 0x80;
        upper = 0xBF;
        value = (value << 6) | (next & 0x3F);
        ++index;
    }
    return value;
}

// Appends every code point of `text` to `out`.
void decode_utf8(std::string_view text, std::u32string& out);

// Appends the UTF-8 encoding of `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// Whether `text` is well-formed UTF-8 (a U+FFFD written in it is).
bool is_valid_utf8(std::string_view text);

// `text` as a scalar value string: each ill-formed subsequence replaced by
// U+FFFD. The second form writes into `out`, reusing its capacity.
std::string to_scalar_value_string(std::string_view text);
void to_scalar_value_string(std::string_view text, std::string& out);

// The value of a hexadecimal digit, or -1 for any other character.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes `input` (the byte-sequence percent-decode): "%" and two
// hexadecimal digits become that byte, every other byte stays. The second
// form writes into `out`, reusing its capacity.
std::string percent_decode(std::string_view input);
void percent_decode(std::string_view input, std::string& out);

}  // namespace shell::text
