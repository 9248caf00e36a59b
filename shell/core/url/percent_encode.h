#pragma once

// The percent-encode sets as 256-entry byte tables, and the byte-level
// percent-encoding and -decoding that the parser and host parser use.
//
// Every byte at or above 0x80 is in every set, so a valid UTF-8 sequence
// encodes byte by byte exactly as its code point would.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/text.h"
#include "shell/url.h"

namespace shell::url::detail {

using ByteSet = std::array<bool, 256>;

constexpr ByteSet make_set(EncodeSet set) {
    ByteSet t{};
    for (int b = 0; b < 256; ++b) {
        // The C0 control set: C0 controls and everything above U+007E (~).
        t[b] = b < 0x20 || b > 0x7E;
    }
    auto add = [&t](std::string_view chars) {
        for (char c : chars) t[static_cast<unsigned char>(c)] = true;
    };
    switch (set) {
        case EncodeSet::C0Control:
            break;
        case EncodeSet::Fragment:
            add(" \"<>`");
            break;
        case EncodeSet::Query:
            add(" \"#<>");
            break;
        case EncodeSet::SpecialQuery:
            add(" \"#<>'");
            break;
        case EncodeSet::Path:
            add(" \"#<>?^`{}");
            break;
        case EncodeSet::Userinfo:
            add(" \"#<>?^`{}/:;=@[\\]|");
            break;
        case EncodeSet::Component:
            add(" \"#<>?^`{}/:;=@[\\]|$%&+,");
            break;
    }
    return t;
}

inline constexpr ByteSet k_c0_control_set = make_set(EncodeSet::C0Control);
inline constexpr ByteSet k_fragment_set = make_set(EncodeSet::Fragment);
inline constexpr ByteSet k_query_set = make_set(EncodeSet::Query);
inline constexpr ByteSet k_special_query_set = make_set(EncodeSet::SpecialQuery);
inline constexpr ByteSet k_path_set = make_set(EncodeSet::Path);
inline constexpr ByteSet k_userinfo_set = make_set(EncodeSet::Userinfo);
inline constexpr ByteSet k_component_set = make_set(EncodeSet::Component);

inline constexpr char k_upper_hex[] = "0123456789ABCDEF";

// Appends `byte` percent-encoded ("%" and two upper-case hex digits).
inline void append_percent_encoded(std::string& out, unsigned char byte) {
    const char enc[3] = {'%', k_upper_hex[byte >> 4], k_upper_hex[byte & 0xF]};
    out.append(enc, 3);
}

// Finds the first byte of a set: bytes below 0x20 and from 0x80 on when
// `Controls`, and the bytes `Cs`. Sixteen bytes at a time with SSE2 (which
// every x86-64 processor has), one at a time otherwise and for the tail; it
// never reads past `end`.
template <bool Controls, unsigned char... Cs>
struct Scanner {
    static constexpr bool in_set(unsigned char b) {
        return (Controls && (b < 0x20 || b >= 0x80)) || ((b == Cs) || ...);
    }

    static const char* find(const char* p, const char* end) {
#if defined(__SSE2__) && defined(__GNUC__)
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i hits = _mm_setzero_si128();
            // Signed, bytes from 0x80 on are negative: one compare finds both ends.
            if constexpr (Controls) hits = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
            ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Cs))))), ...);
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        }
#endif
        while (p < end && !in_set(static_cast<unsigned char>(*p))) ++p;
        return p;
    }
};

// The percent-encode sets as scanners; each matches its ByteSet above.
using C0ControlScanner = Scanner<true, 0x7F>;
using FragmentScanner = Scanner<true, 0x7F, ' ', '"', '<', '>', '`'>;
using QueryScanner = Scanner<true, 0x7F, ' ', '"', '#', '<', '>'>;
using SpecialQueryScanner = Scanner<true, 0x7F, ' ', '"', '#', '<', '>', '\''>;
using PathScanner = Scanner<true, 0x7F, ' ', '"', '#', '<', '>', '?', '^', '`', '{', '}'>;
using UserinfoScanner = Scanner<true, 0x7F, ' ', '"', '#', '<', '>', '?', '^', '`', '{', '}', '/', ':', ';',
                                '=', '@', '[', '\\', ']', '|'>;
using ComponentScanner = Scanner<true, 0x7F, ' ', '"', '#', '<', '>', '?', '^', '`', '{', '}', '/', ':', ';',
                                 '=', '@', '[', '\\', ']', '|', '$', '%', '&', '+', ','>;

// The parser's inner loops: a byte outside the set needs no attention in
// that state.
using AuthorityStops = Scanner<false, '@', '/', '?', '#', '\\'>;
using HostStops = Scanner<false, ':', '/', '?', '#', '\\', '[', ']'>;
// The path percent-encode set and the segment ends.
using PathStops = Scanner<true, 0x7F, ' ', '"', '#', '<', '>', '?', '^', '`', '{', '}', '/', '\\'>;
// The C0 control set, the ends of an opaque path, and the space before them.
using OpaquePathStops = Scanner<true, 0x7F, '?', '#', ' '>;

// Appends `input`, each byte of the scanner's set percent-encoded. Runs of
// bytes that need no encoding are appended in one go.
template <class Set>
void append_encoded(std::string& out, std::string_view input) {
    const char* p = input.data();
    const char* const end = p + input.size();
    while (true) {
        const char* q = Set::find(p, end);
        out.append(p, static_cast<std::size_t>(q - p));
        if (q == end) return;
        append_percent_encoded(out, static_cast<unsigned char>(*q));
        p = q + 1;
    }
}

constexpr bool is_ascii_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
using text::hex_value;
constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(char c) {
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
constexpr bool is_ascii_alphanumeric(char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

using text::percent_decode;

}  // namespace shell::url::detail
