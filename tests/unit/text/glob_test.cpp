/*
 * Pins down the glob syntax of shell::Glob as tables of pattern, text and expected answer. Each
 * table goes through check(), which compiles the pattern, matches the text and reads the source
 * back. Ill-formed UTF-8 and patterns that must not compile have tests of their own, since they
 * need more than a yes or no.
 */
#include <gtest/gtest.h>

#include "shell/glob.h"

namespace {

struct Case {
    const char* pattern;
    const char* text;
    bool want;
};

// Takes a half-open range. The ASSERT returns from this helper at the first pattern that fails to
// compile, which skips the rest of that table; a wrong match lets the loop go on.
void check(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string("pattern \"") + c->pattern + "\" text \"" + c->text + "\"");
        auto glob = shell::Glob::compile(c->pattern);
        ASSERT_TRUE(glob) << glob.error().message;
        EXPECT_EQ(glob->matches(c->text), c->want);
        // For the pattern \* the source must keep its backslash, although the glob matches a bare
        // star.
        EXPECT_EQ(glob->source(), c->pattern);
    }
}

TEST(Glob, LiteralsMatchTheWholeLabelCaseSensitively) {
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"main", "mai", false},
        {"", "", true},
        {"", "a", false},
        {"ウィンドウ", "ウィンドウ", true},
        {"ウィンドウ", "ウィンド", false},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Glob, StarAndQuestionMark) {
    // The row of four a's needs backtracking-like care: "banana" has three and fails, "bananaa"
    // has four and matches with empty stars between.
    const Case cases[] = {
        {"*", "", true},
        {"*", "anything at all", true},
        {"main*", "main", true},
        {"main*", "main-2", true},
        {"main*", "xmain", false},
        {"*-view", "left-view", true},
        {"*-view", "left-view-2", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"a**b", "ab", true},
        {"*a*a*a*a*", "banana", false},
        {"*a*a*a*a*", "bananaa", true},
        {"?", "x", true},
        {"?", "", false},
        {"?", "xy", false},
        {"win?", "win1", true},
        {"win?", "win", false},
        // A question mark takes one character, not one byte.
        {"?", "ウ", true},
        {"??", "ウ", false},
        {"*?", "", false},
        {"*?", "a", true},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Glob, BracketSetsRangesAndNegation) {
    // A "]" placed first, even after "!", is a member, and so is a "-" at either edge or after a
    // backslash. Thus [a\-z] holds three characters and refuses "m". A negated set still has to
    // take one character, so it fails on empty text.
    const Case cases[] = {
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[abc]", "", false},
        {"[abc]", "ab", false},
        {"w[0-9]", "w7", true},
        {"w[0-9]", "wa", false},
        {"[a-cx-z]", "y", true},
        {"[a-cx-z]", "d", false},
        {"[!0-9]", "a", true},
        {"[!0-9]", "5", false},
        {"[!0-9]", "", false},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[-a]", "-", true},
        {"[a-]", "-", true},
        {"[a-]", "b", false},
        {"[*?]", "*", true},
        {"[*?]", "x", false},
        {"[\\]]", "]", true},
        {"[a\\-z]", "-", true},
        {"[a\\-z]", "m", false},
        {"[ア-オ]", "ウ", true},
        {"[ア-オ]", "カ", false},
        {"view-[!m]*", "view-left", true},
        {"view-[!m]*", "view-main", false},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Glob, EscapesMakeMetacharactersLiteral) {
    const Case cases[] = {
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"a\\?", "a?", true},
        {"a\\?", "ab", false},
        {"\\[x]", "[x]", true},
        {"\\\\", "\\", true},
        {"\\a", "a", true},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Glob, InvalidUtf8StandsForReplacementCharacter) {
    auto glob = shell::Glob::compile("?");
    ASSERT_TRUE(glob);
    EXPECT_TRUE(glob->matches("\xFF"));
    EXPECT_TRUE(glob->matches("\xE3\x82"));  // a truncated three-byte sequence is one character
    EXPECT_FALSE(glob->matches("\xFF\xFF"));
    auto replacement = shell::Glob::compile("\xEF\xBF\xBD");
    ASSERT_TRUE(replacement);
    EXPECT_TRUE(replacement->matches("\xC0"));
}

TEST(Glob, MalformedPatternsAreErrors) {
    // In "[]" and "[!]" the bracket counts as the first member, so the set is never closed.
    const char* malformed[] = {"[", "[abc", "[!", "[]", "[!]", "main\\", "[a\\", "[z-a]", "x[a-\\"};
    for (const char* pattern : malformed) {
        SCOPED_TRACE(pattern);
        auto glob = shell::Glob::compile(pattern);
        ASSERT_FALSE(glob);
        EXPECT_EQ(glob.error().code, shell::ErrorCode::InvalidInput);
        EXPECT_NE(glob.error().message.find(pattern), std::string::npos) << glob.error().message;
    }
}

}  // namespace
