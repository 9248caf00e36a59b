/*
 * Checks that regular expression groups in URL pathname patterns are refused, matched and
 * generated as the script engine would have it. The tests build patterns through pathname_pattern,
 * which sets the pathname alone, and then look at the error code, the groups from exec, the
 * has_regexp_groups flag or the generated expression text. Cases sit in tables, and SCOPED_TRACE
 * names the failing row. Patterns are C++ literals, so a doubled backslash reaches the pattern as
 * one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/url_pattern.h"

namespace {

using shell::url_pattern::PatternInit;
using shell::url_pattern::UrlPattern;

shell::Result<UrlPattern> pathname_pattern(const std::string& pathname, bool ignore_case = false) {
    PatternInit init;
    init.pathname = pathname;
    return UrlPattern::create(init, {ignore_case});
}

// Folds the outcomes of exec into one value: nullopt for an error or no match, the text "(none)"
// for a match whose first group is absent or unset, otherwise that group's text. A test can so
// tell an unset group from a failed match.
std::optional<std::string> first_group(const UrlPattern& pattern, const std::string& pathname) {
    PatternInit input;
    input.pathname = pathname;
    auto executed = pattern.exec(input);
    if (!executed || !executed->has_value()) return std::nullopt;
    const auto& groups = (*executed)->pathname.groups;
    if (groups.empty() || !groups.begin()->second) return std::string("(none)");
    return *groups.begin()->second;
}

// Constructs that the script engine accepts and our matcher does not match:
// the pattern is refused, never matched differently.
TEST(RegexpGroup, WhatTheMatcherCannotMatchIsAnError) {
    const char* unsupported[] = {
        "/(\\p{L}+)",  // property escape
        "/(\\P{L})",    "/([\\p{L}])",
        "/((?i:a))",     // inline modifier
        "/(a{100001})",  // a count beyond what the matcher takes
    };
    for (const char* pathname : unsupported) {
        SCOPED_TRACE(pathname);
        auto pattern = pathname_pattern(pathname);
        // Leaves the test at the first pattern that is accepted, since error() is read next. The
        // code must be Unsupported, not the InvalidInput that malformed syntax gives further down.
        ASSERT_FALSE(pattern);
        EXPECT_EQ(pattern.error().code, shell::ErrorCode::Unsupported) << pattern.error().message;
    }
}

// The matcher's answers where std::regex, which matched these groups before,
// answered differently or not at all. Expected groups from the script engine.
TEST(RegexpGroup, MatchesAsTheScriptEngineWhereStdRegexDiffered) {
    using Groups = std::vector<std::optional<std::string>>;
    // The two optional levels mean different things: the outer one is empty when the pathname does
    // not match, an inner one when the match left that group unset. "/(x){(|y)}?" against "/x"
    // matches and gives "x" and an unset second group.
    struct Case {
        const char* name;
        const char* pattern;
        const char* pathname;
        std::optional<Groups> groups;  // no value: no match
    };
    // The three repetition rows share one pattern and turn on the capture being cleared at each
    // pass. For "/ab" the pass over b unsets x, so \k<x> matches nothing and the group is "ab".
    // For "/baa" the pass over the first a sets x and \k<x> takes the second. For "/aba" no split
    // works, though a capture kept from the first pass would match the last a.
    const Case cases[] = {
        {"lookbehind", "/a((?<=a)b)", "/ab", Groups{"b"}},
        {"negative lookbehind", "/(.(?<!a)b)", "/xb", Groups{"xb"}},
        {"negative lookbehind fails", "/(.(?<!a)b)", "/ab", std::nullopt},
        {"named backreference", "/((?<x>a)\\k<x>)", "/aa", Groups{"aa"}},
        {"named backreference fails", "/((?<x>a)\\k<x>)", "/ab", std::nullopt},
        {"backreference to an unset group matches nothing", "/((?:(?<x>a)|b)\\k<x>c)", "/bc", Groups{"bc"}},
        {"a repetition clears its named group", "/((?:(?<x>a)|b)+\\k<x>)", "/ab", Groups{"ab"}},
        {"the last repetition sets it", "/((?:(?<x>a)|b)+\\k<x>)", "/baa", Groups{"baa"}},
        {"no stale capture from an earlier repetition", "/((?:(?<x>a)|b)+\\k<x>)", "/aba", std::nullopt},
        {"an empty optional iteration is rejected", "{(a*)}?", "", Groups{std::nullopt}},
        {"an optional group", "{(a*)}?", "aa", Groups{"aa"}},
        {"an optional group that matched nothing", "/(x){(|y)}?", "/x", Groups{"x", std::nullopt}},
        {"an optional group that matched", "/(x){(|y)}?", "/xy", Groups{"x", "y"}},
        {"a repeated wildcard beside a group", "/(x)/**", "/x/a/b", Groups{"x", "a/b"}},
        {"a repeated wildcard that took nothing", "/(x)/**", "/x", Groups{"x", std::nullopt}},
        {"an optional wildcard", "/(x){*}?", "/x", Groups{"x", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pattern = pathname_pattern(c.pattern);
        ASSERT_TRUE(pattern) << pattern.error().message;
        PatternInit input;
        input.pathname = c.pathname;
        auto executed = pattern->exec(input);
        ASSERT_TRUE(executed) << executed.error().message;
        ASSERT_EQ(executed->has_value(), c.groups.has_value());
        if (!c.groups) continue;
        Groups got;
        // Names are dropped and the values kept in the container's order. Whole vectors are
        // compared, so a named group inside an expression must not show up as an extra entry:
        // "/((?<x>a)\k<x>)" against "/aa" gives just "aa".
        for (const auto& [name, value] : (*executed)->pathname.groups) got.push_back(value);
        EXPECT_EQ(got, *c.groups);
    }
}

// Syntax that unicode-sets mode rejects is an error.
TEST(RegexpGroup, SyntaxTheScriptEngineRejectsIsAnError) {
    // Position matters for some rows: an escaped hyphen is an error outside a class, yet the next
    // test accepts it in "[\w\-]", while a bare hyphen at either end of a class is refused.
    const char* invalid[] = {
        "/(a{)",
        "/(a})",
        "/(])",
        "/(\\a)",
        "/(\\-)",
        "/([a-])",
        "/([-a])",
        "/([(])",
        "/([a|b])",
        "/((?=a)*)",
        "/(^*)",
        "/(a{3,2})",
        "/([z-a])",
        "/(\\x4)",
        "/(\\u12)",
        "/(\\u{110000})",
        "/(\\c1)",
        "/(\\00)",
        "/(*a)",
        // Class set operations: a range is no operand, operators do not mix,
        // each needs a right operand, and a negated class holds no strings.
        "/([a-z--b])",
        "/([a--b&&c])",
        "/([ab--c])",
        "/([a--])",
        "/([a&&&b])",
        "/([^\\q{ab}])",
        "/([^[\\q{ab|c}]])",
        "/([\\q{a)",
        "/([[a])",
    };
    for (const char* pathname : invalid) {
        SCOPED_TRACE(pathname);
        auto pattern = pathname_pattern(pathname);
        ASSERT_FALSE(pattern);
        EXPECT_EQ(pattern.error().code, shell::ErrorCode::InvalidInput) << pattern.error().message;
    }
}

TEST(RegexpGroup, TranslatedExpressionsMatchAsTheScriptEngineWould) {
    struct Case {
        const char* pattern;
        const char* pathname;
        std::optional<std::string> group;  // no value: no match
        bool ignore_case = false;
    };
    // Negation applies to the result of a set operation: "[^[a-z]--b]" excludes the letters a to z
    // other than b, so b matches and c does not. With case ignored, subtracting [A-M] from [a-z]
    // also takes away a to m, so n matches and C does not.
    const Case cases[] = {
        {"/(\\d+)", "/123", "123"},
        {"/(\\d+)", "/12a", std::nullopt},
        {"/([\\w\\-]+)", "/a-b_c", "a-b_c"},
        {"/([^\\/]+)", "/a", "a"},
        {"/([^\\/]+)", "/a/b", std::nullopt},
        // "." stops at line terminators; the class "[^]" does not.
        {"/(.)", "/x", "x"},
        {"/(a|bc)", "/bc", "bc"},
        {"/(a+?)", "/aaa", "aaa"},
        {"/((?:ab){2})", "/abab", "abab"},
        {"/((?!x)[a-z])", "/x", std::nullopt},
        {"/((?!x)[a-z])", "/y", "y"},
        {"/(\\x2Dz)", "/-z", "-z"},
        {"/(\\u{7a})", "/z", "z"},
        {"/(\\cJ|q)", "/q", "q"},
        // A code point outside ASCII never matches a canonical component...
        {"/(\\u00e9|e)", "/e", "e"},
        {"/([\\u00e0-\\u00ff])", "/e", std::nullopt},
        // ...except the two that fold to ASCII letters when case is ignored.
        {"/(\\u017F)", "/S", "S", true},
        {"/(\\u212A)", "/k", "k", true},
        {"/(\\u017F)", "/s", std::nullopt, false},
        {"/([a-c]+)", "/ABC", "ABC", true},
        {"/([a-c]+)", "/ABC", std::nullopt, false},
        // Nested classes, subtraction, intersection and strings in classes.
        {"/([[a-z]--[aeiou]]+)", "/xyz", "xyz"},
        {"/([[a-z]--[aeiou]]+)", "/xaz", std::nullopt},
        {"/([\\w&&\\d]+)", "/42", "42"},
        {"/([\\w&&\\d])", "/a", std::nullopt},
        {"/([\\w--\\d]+)", "/a_b", "a_b"},
        {"/([[a-z]&&[^aeiou]&&[^x]])", "/x", std::nullopt},
        {"/([[a-z]&&[^aeiou]&&[^x]])", "/y", "y"},
        {"/([^[a-z]--b])", "/b", "b"},
        {"/([^[a-z]--b])", "/c", std::nullopt},
        {"/([\\q{abc|d}]x)", "/abcx", "abcx"},
        {"/([\\q{abc|d}]x)", "/dx", "dx"},
        {"/([\\q{abc|d}]x)", "/abx", std::nullopt},
        {"/([\\q{abc|ab}]c)", "/abc", "abc"},  // the longer string first, then back off
        {"/(a[\\q{}]b)", "/ab", "ab"},
        {"/([\\q{\\u00e9}e])", "/e", "e"},
        {"/([\\q{ab}--\\q{ab}]|z)", "/z", "z"},
        {"/([^a])", "/A", std::nullopt, true},
        {"/([^a])", "/B", "B", true},
        {"/([[a-z]--[A-M]])", "/n", "n", true},
        {"/([[a-z]--[A-M]])", "/C", std::nullopt, true},
        {"/([\\q{AB}])", "/ab", "ab", true},
        {"/([\\W])", "/K", std::nullopt, true},
        // Named groups inside capture like plain ones.
        {"/((?<x>a)b)", "/ab", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + std::string(" against ") + c.pathname);
        auto pattern = pathname_pattern(c.pattern, c.ignore_case);
        ASSERT_TRUE(pattern) << pattern.error().message;
        // Holds for the rows that expect no match as well, because it is a property of the pattern
        // and not of a run.
        EXPECT_TRUE(pattern->has_regexp_groups());
        EXPECT_EQ(first_group(*pattern, c.pathname), c.group);
    }
}

TEST(RegexpGroup, OptionalGroupsThatCannotBeEmptyAreKept) {
    for (const char* pathname : {"{(a+)}?", "/:id(\\d*)?", "/(x)/*?", "*?"}) {
        SCOPED_TRACE(pathname);
        auto pattern = pathname_pattern(pathname);
        ASSERT_TRUE(pattern) << pattern.error().message;
    }
    auto pattern = pathname_pattern("{(a+)}?");
    ASSERT_TRUE(pattern);
    // The optional part is skipped on an empty pathname, which is a match with an unset group and
    // so "(none)", not nullopt.
    EXPECT_EQ(first_group(*pattern, ""), "(none)");
    EXPECT_EQ(first_group(*pattern, "aa"), "aa");
}

TEST(RegexpGroup, WildcardsSpelledAsExpressionsAreWildcards) {
    // "(.*)" and the segment expression are the wildcards themselves: no
    // regexp group, and the part matcher takes them.
    for (const char* pathname : {"/(.*)", "/([^\\/]+?)", "/*", "/:name"}) {
        SCOPED_TRACE(pathname);
        auto pattern = pathname_pattern(pathname);
        ASSERT_TRUE(pattern) << pattern.error().message;
        EXPECT_FALSE(pattern->has_regexp_groups());
    }
    // One quantifier away from "(.*)" and already a regexp group. In the same way the greedy
    // "([^\/]+)" of an earlier test is one, while the lazy form above is not.
    auto custom = pathname_pattern("/(.+)");
    ASSERT_TRUE(custom);
    EXPECT_TRUE(custom->has_regexp_groups());
}

TEST(RegexpGroup, GeneratedExpressionsFollowTheDocumentedForms) {
    struct Case {
        const char* pathname;
        const char* regexp;
    };
    // The slash before a name sits inside the non-capturing group, so the modifier covers it: the
    // expression for "/:id?" also matches an empty pathname. With + or * the capture spans all the
    // segments and the slashes between them, so "/a/b" gives "a/b" for "/:id+". In "{:id}*" there
    // is no prefix to repeat, and the bare segment repeats without a separator.
    const Case cases[] = {
        {"/:id", "^(?:\\/([^\\/]+?))$"},
        {"/:id?", "^(?:\\/([^\\/]+?))?$"},
        {"/:id+", "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))$"},
        {"/:id*", "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$"},
        {"{:id}*", "^((?:[^\\/]+?)*)$"},
        {"/a.b", "^\\/a\\.b$"},
        {"{x}?", "^(?:x)?$"},
        {"{a:id(\\d+)b}", "^(?:a(\\d+)b)$"},
        {"/*", "^(?:\\/(.*))$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathname);
        auto pattern = pathname_pattern(c.pathname);
        ASSERT_TRUE(pattern) << pattern.error().message;
        // Entry 5 holds the expression of the pathname, the one component these patterns set. The
        // comparison is on exact text, so an equivalent expression written otherwise fails.
        EXPECT_EQ(pattern->regular_expressions().at(5), c.regexp);
    }
}

}  // namespace
