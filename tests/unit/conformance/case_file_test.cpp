// The conformance runners' reading of JSON case files: lone surrogate escapes
// become U+FFFD, and nothing else changes.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "conformance/case_file.h"

namespace {

TEST(CaseFile, LoneSurrogateEscapesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::string json;  // one JSON string
        std::string want;  // its UTF-8 value
    };
    // The raw strings hand over each escape as six characters, backslash included. In the row with
    // two high surrogates, the first D800 has no partner and becomes EF BF BD, while the second
    // joins DC00 to form U+10000, F0 90 80 80.
    const Case cases[] = {
        {"lone high surrogate before a space", R"("\uD83D \uDEB2")", "\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"lone high surrogate at the end", R"("a\ud800")", "a\xEF\xBF\xBD"},
        {"lone low surrogate", R"("\uDC00b")",
         "\xEF\xBF\xBD"
         "b"},
        {"two high surrogates", R"("\uD800\uD800\uDC00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {"a pair is one code point", R"("\uD83D\uDEB2")", "\xF0\x9F\x9A\xB2"},
        {"an escaped backslash before u is text", R"("\\uD800")", "\\uD800"},
        {"an escaped backslash, then a lone surrogate", R"("\\\uD800")", "\\\xEF\xBF\xBD"},
        {"other escapes are kept", R"("\"\n\u0041\/")", "\"\nA/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed =
            nlohmann::json::parse(conformance::replace_lone_surrogate_escapes(c.json), nullptr, false);
        // The parser rejects a lone surrogate and, with exceptions off, returns a discarded value.
        // An escape that was missed therefore stops the test here, before get would throw.
        ASSERT_TRUE(parsed.is_string());
        EXPECT_EQ(parsed.get<std::string>(), c.want);
    }
}

}  // namespace
