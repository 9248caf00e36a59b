// The text layer's one UTF-8 reader serves the URL parser, IDNA, the pattern
// tokenizer and the glob: it must split ill-formed input into the same
// maximal subparts everywhere, never read past the end, and keep a U+FFFD
// that the input itself carries. Percent-decoding decodes only complete
// escapes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/text.h"

namespace {

using namespace shell::text;

std::u32string decode_all(std::string_view text) {
    std::u32string out;
    decode_utf8(text, out);
    return out;
}

TEST(Utf8, DecodesEachMaximalIllFormedSubpartToOneReplacement) {
    struct Case {
        const char* name;
        std::string input;
        std::u32string code_points;
        bool valid;
    };
    const Case cases[] = {
        {"ASCII", "a/b", U"a/b", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00E9\u20AC\U0001F600",
         true},
        {"a U+FFFD in the input", "\xEF\xBF\xBD", U"\uFFFD", true},
        {"a lone continuation byte",
         "a\x80"
         "b",
         U"a\uFFFDb", false},
        {"an overlong form", "\xC0\xAF", U"\uFFFD\uFFFD", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", false},
        {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        // A truncated sequence is one subpart; the byte that breaks it is read again.
        {"truncated, then ASCII",
         "\xE2\x82"
         "a",
         U"\uFFFDa", false},
        {"truncated at the end", "a\xF0\x9F\x98", U"a\uFFFD", false},
        {"a lead byte that never starts a sequence", "\xF5\xFF", U"\uFFFD\uFFFD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_all(c.input), c.code_points);
        EXPECT_EQ(is_valid_utf8(c.input), c.valid);
        // The scalar value string is the code points encoded again.
        std::string encoded;
        for (char32_t cp : c.code_points) append_utf8(encoded, cp);
        EXPECT_EQ(to_scalar_value_string(c.input), encoded);
        if (c.valid) {
            EXPECT_EQ(encoded, c.input);
        }
    }
}

TEST(Utf8, StepwiseDecodingStopsAtTheEndOfAView) {
    // The view ends inside a sequence that the underlying buffer completes.
    const std::string buffer = "x\xE2\x82\xAC";
    const std::string_view view(buffer.data(), 3);
    std::size_t index = 1;
    EXPECT_EQ(decode_utf8(view, index), k_replacement_character);
    EXPECT_EQ(index, 3u);
}

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    struct Case {
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"a%20b", "a b"},
        {"%2f%2F", "//"},
        {"%E2%82%AC", "\xE2\x82\xAC"},
        {"%00", std::string(1, '\0')},
        {"%", "%"},
        {"%4", "%4"},
        {"a%4", "a%4"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"100%", "100%"},
    };
    std::string reused = "left over";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(percent_decode(c.input), c.want);
        percent_decode(c.input, reused);
        EXPECT_EQ(reused, c.want);
    }
}

}  // namespace
