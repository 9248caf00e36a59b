// UTF-8 decoding as the Encoding Standard's decoder does it: a maximal invalid
// subpart becomes one U+FFFD, and nothing is read past the end.

#include "url_internal.h"

namespace shell::url::detail {

namespace {

// Decodes one code point at `i`; returns it and advances `i`. Invalid
// sequences give U+FFFD and advance past the maximal invalid subpart.
char32_t decode_one(std::string_view in, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(in[i++]);
    if (b0 < 0x80) return b0;
    int needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        needed = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (b0 == 0xE0) lower = 0xA0;
        if (b0 == 0xED) upper = 0x9F;
        needed = 2;
        cp = b0 & 0xF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (b0 == 0xF0) lower = 0x90;
        if (b0 == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b0 & 0x7;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < needed; ++k) {
        if (i >= in.size()) return 0xFFFD;
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < lower || b > upper) return 0xFFFD;  // the byte is read again
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

}  // namespace

void utf8_decode(std::string_view input, std::u32string& out) {
    std::size_t i = 0;
    while (i < input.size()) out.push_back(decode_one(input, i));
}

void utf8_append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool utf8_valid(std::string_view input) {
    std::size_t i = 0;
    while (i < input.size()) {
        if (static_cast<unsigned char>(input[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = decode_one(input, i);
        // A real U+FFFD in the input is three bytes long; a replacement is not.
        if (cp == 0xFFFD && !(i - start == 3 && input.substr(start, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

void utf8_sanitize(std::string_view input, std::string& out) {
    out.clear();
    out.reserve(input.size() + 8);
    std::size_t i = 0;
    while (i < input.size()) {
        if (static_cast<unsigned char>(input[i]) < 0x80) {
            out.push_back(input[i++]);
            continue;
        }
        utf8_append(out, decode_one(input, i));
    }
}

}  // namespace shell::url::detail
