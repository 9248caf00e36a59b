// UTF-8 over whole strings, and percent-decoding: the out-of-line half of
// shell/text.h. The per-code-point decoder is inline in the header, where the
// tokenizer's loop can see it.

#include "shell/text.h"

namespace shell::text {

// Runs the header's one-code-point decoder over a whole string. The decoder moves index itself, so
// this loop and the two further down end only because each call goes forward. Decoded characters
// are added after what out already holds, as in append_utf8, while to_scalar_value_string and
// percent_decode clear out first.
void decode_utf8(std::string_view text, std::u32string& out) {
    std::size_t index = 0;
    while (index < text.size()) out.push_back(decode_utf8(text, index));
}

// Picks the length from the value, then puts six bits in each trailing byte: U+20AC gives E2 82
// AC. The caller must pass a scalar value, since surrogates and values above U+10FFFF are not
// checked for.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

// A U+FFFD from the decoder is a real one only when its three bytes were read.
bool is_written_replacement(std::string_view text, std::size_t start, std::size_t end) {
    return end - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD";
}

}  // namespace

// The decoder reports bad input as U+FFFD, which is also a legal character, so the bytes it
// consumed decide which one it was. Empty text is valid.
bool is_valid_utf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        if (static_cast<unsigned char>(text[index]) < 0x80) {
            ++index;
            continue;
        }
        const std::size_t start = index;
        if (decode_utf8(text, index) == k_replacement_character &&
            !is_written_replacement(text, start, index)) {
            return false;
        }
    }
    return true;
}

// The text must not be a view of out, which is cleared before the text is read.
void to_scalar_value_string(std::string_view text, std::string& out) {
    out.clear();
    // Only a starting guess: a single bad byte grows to three, so the string may still have to
    // grow.
    out.reserve(text.size() + 8);
    std::size_t index = 0;
    while (index < text.size()) {
        if (static_cast<unsigned char>(text[index]) < 0x80) {
            out.push_back(text[index++]);
            continue;
        }
        const std::size_t start = index;
        // A U+FFFD, written or replacing, is the same three bytes.
        if (decode_utf8(text, index) == k_replacement_character) {
            append_utf8(out, k_replacement_character);
        } else {
            // The sequence decoded properly, so its own bytes are copied instead of being encoded
            // again.
            out.append(text.substr(start, index - start));
        }
    }
}

std::string to_scalar_value_string(std::string_view text) {
    std::string out;
    to_scalar_value_string(text, out);
    return out;
}

// Decodes once and does not rescan its output: "%2541" becomes "%41", not "A". The result can be
// any bytes, so the host parser checks non-ASCII results for UTF-8 afterwards.
void percent_decode(std::string_view input, std::string& out) {
    out.clear();
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        // Both digits must lie inside the input; a "%" or "%4" at the end is copied as it stands.
        if (c == '%' && i + 2 < input.size()) {
            const int high = hex_value(input[i + 1]);
            const int low = hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                // Skips the two digits; the loop's own step passes the "%".
                i += 2;
                continue;
            }
        }
        out.push_back(c);
    }
}

std::string percent_decode(std::string_view input) {
    std::string out;
    percent_decode(input, out);
    return out;
}

}  // namespace shell::text
