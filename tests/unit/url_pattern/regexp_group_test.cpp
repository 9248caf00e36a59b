#include <gtest/gtest.h>

#include <string>

#include "shell/url_pattern.h"

namespace {

using shell::url_pattern::PatternInit;
using shell::url_pattern::UrlPattern;

shell::Result<UrlPattern> pathname_pattern(const std::string& pathname, bool ignore_case = false) {
    PatternInit init;
    init.pathname = pathname;
    return UrlPattern::create(init, {ignore_case});
}

std::optional<std::string> first_group(const UrlPattern& pattern, const std::string& pathname) {
    PatternInit input;
    input.pathname = pathname;
    auto executed = pattern.exec(input);
    if (!executed || !executed->has_value()) return std::nullopt;
    const auto& groups = (*executed)->pathname.groups;
    if (groups.empty() || !groups.begin()->second) return std::string("(none)");
    return *groups.begin()->second;
}

// Constructs that the script engine accepts but std::regex cannot express
// with the same result: the pattern is refused, never matched differently.
TEST(RegexpGroup, WhatStdRegexCannotExpressIsAnError) {
    const char* unsupported[] = {
        "/((?<=a)b)",       // lookbehind
        "/((?<!a)b)",       // negative lookbehind
        "/(a)(\\1)",        // backreference
        "/((?<n>a)\\k<n>)", // named backreference
        "/(\\p{L}+)",       // property escape
        "/(\\P{L})",
        "/([[a-z]--[aeiou]])",  // nested class, set subtraction
        "/([\\w&&\\d])",    // set intersection
        "/([\\q{abc}])",    // string literal in a class
        "/((?i:a))",        // inline modifier
        "/(a{1001})",       // more copies than std::regex can hold
        "/((?:(?<n>a)|b)+)",  // a named group inside a repeat
        // An optional bare group that can match nothing, where std::regex
        // matches the component: it would report "" for an unset group.
        "{(a*)}?",
        "/(x){(|y)}?",
        "/(x){*}?",
        // A repeated wildcard beside a regular expression group: nested
        // unbounded repetition, exponential for std::regex.
        "/(x)/**",
        "/(x)/*+",
    };
    for (const char* pathname : unsupported) {
        SCOPED_TRACE(pathname);
        auto pattern = pathname_pattern(pathname);
        ASSERT_FALSE(pattern);
        EXPECT_EQ(pattern.error().code, shell::ErrorCode::Unsupported) << pattern.error().message;
    }
}

// Syntax that unicode-sets mode rejects, although std::regex alone would take it.
TEST(RegexpGroup, SyntaxTheScriptEngineRejectsIsAnError) {
    const char* invalid[] = {
        "/(a{)", "/(a})", "/(])", "/(\\a)", "/(\\-)", "/([a-])", "/([-a])", "/([(])", "/([a|b])",
        "/((?=a)*)", "/(^*)", "/(a{3,2})", "/([z-a])", "/(\\x4)", "/(\\u12)", "/(\\u{110000})", "/(\\c1)",
        "/(\\00)", "/(*a)",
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
        // Named groups inside capture like plain ones.
        {"/((?<x>a)b)", "/ab", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + std::string(" against ") + c.pathname);
        auto pattern = pathname_pattern(c.pattern, c.ignore_case);
        ASSERT_TRUE(pattern) << pattern.error().message;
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
    auto custom = pathname_pattern("/(.+)");
    ASSERT_TRUE(custom);
    EXPECT_TRUE(custom->has_regexp_groups());
}

TEST(RegexpGroup, GeneratedExpressionsFollowTheDocumentedForms) {
    struct Case {
        const char* pathname;
        const char* regexp;
    };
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
        EXPECT_EQ(pattern->regular_expressions().at(5), c.regexp);
    }
}

}  // namespace
