#include <gtest/gtest.h>

#include <string>

#include "shell/url_pattern.h"

namespace {

using shell::url_pattern::PatternInit;
using shell::url_pattern::UrlPattern;

shell::Result<bool> test_pathname(const std::string& pattern, const std::string& pathname) {
    PatternInit init;
    init.pathname = pattern;
    auto compiled = UrlPattern::create(init);
    if (!compiled) return shell::fail(compiled.error());
    PatternInit input;
    input.pathname = pathname;
    return compiled->test(input);
}

std::string segments(int count) {
    std::string path;
    for (int i = 0; i < count; ++i) path += "/a";
    return path;
}

TEST(MatcherLimits, RepeatedGroupsMatchModerateInputsAndRefuseHugeOnes) {
    // Each repetition nests the search one level deeper; the matcher stops
    // with an error long before the stack would run out.
    for (const char* pattern : {"/:x+", "{/:x}+", "{/a}*"}) {
        SCOPED_TRACE(pattern);
        auto moderate = test_pathname(pattern, segments(150));
        ASSERT_TRUE(moderate) << moderate.error().message;
        EXPECT_TRUE(*moderate);
        auto huge = test_pathname(pattern, segments(5000));
        ASSERT_FALSE(huge);
        EXPECT_EQ(huge.error().code, shell::ErrorCode::TooComplex) << huge.error().message;
    }
    // A greedy wildcard takes the whole input in one step, however long.
    auto greedy = test_pathname("/*+", segments(50000));
    ASSERT_TRUE(greedy) << greedy.error().message;
    EXPECT_TRUE(*greedy);
}

TEST(MatcherLimits, ExponentialBacktrackingEndsInAnError) {
    // Found by the fuzzer: a run of "*" is a wildcard followed by wildcards
    // with the "*" modifier, and a failing match would try every way of
    // splitting the input among them.
    const std::string stars(60, '*');
    auto result = test_pathname("/" + stars + "x", "/" + std::string(40, 'a'));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, shell::ErrorCode::TooComplex) << result.error().message;
    // The same pattern still answers quickly where the first path succeeds.
    auto quick = test_pathname("/" + stars + "x", "/" + std::string(40, 'a') + "x");
    ASSERT_TRUE(quick) << quick.error().message;
    EXPECT_TRUE(*quick);
    // A longer run against the empty pathname: every wildcard takes nothing.
    auto empty = test_pathname(std::string(140, '*'), "");
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(*empty);
}

}  // namespace
