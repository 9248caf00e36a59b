/*
 * Checks parsing, writing back, error codes and ordering of shell::SemVer. Each test parses text
 * first and asserts success before it reads the result. The tables cover what is accepted and
 * refused, and the last two tests cover comparison, where build metadata is ignored. PrintTo sits
 * in namespace shell so that GoogleTest finds it by argument-dependent lookup.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "shell/semver.h"

namespace shell {
// Failure messages show the version's text.
void PrintTo(const SemVer& version, std::ostream* out) { *out << version.to_string(); }
}  // namespace shell

namespace {

TEST(SemVer, ParsesValidVersionsAndWritesThemBack) {
    struct Case {
        const char* text;
        std::uint64_t major, minor, patch;
        // Counts of dot-separated identifiers, not lengths. "1.0.0-x.7.z.92" has 4, while
        // "1.0.0-x-y-z.--" has 2 because a hyphen after the first belongs to an identifier.
        std::size_t pre_release, build;
    };
    // 18446744073709551615 is the largest 64-bit value and must still fit. Leading zeros are fine
    // in build metadata (001) and in an identifier that is not purely numeric (0A).
    const Case cases[] = {
        {"0.1.8", 0, 1, 8, 0, 0},
        {"1.0.0-alpha", 1, 0, 0, 1, 0},
        {"1.0.0-alpha.1", 1, 0, 0, 2, 0},
        {"1.0.0-0.3.7", 1, 0, 0, 3, 0},
        {"1.0.0-x.7.z.92", 1, 0, 0, 4, 0},
        {"1.0.0-x-y-z.--", 1, 0, 0, 2, 0},
        {"1.0.0-alpha+001", 1, 0, 0, 1, 1},
        {"1.0.0+20130313144700", 1, 0, 0, 0, 1},
        {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, 1, 3},
        {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, 0, 1},
        {"18446744073709551615.0.0", 18446744073709551615u, 0, 0, 0, 0},
        {"1.2.3-0A.is.legal", 1, 2, 3, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = shell::SemVer::parse(c.text);
        ASSERT_TRUE(v) << v.error().message;
        EXPECT_EQ(v->major(), c.major);
        EXPECT_EQ(v->minor(), c.minor);
        EXPECT_EQ(v->patch(), c.patch);
        EXPECT_EQ(v->pre_release().size(), c.pre_release);
        EXPECT_EQ(v->build().size(), c.build);
        // The text must come back unchanged, so the zeros of "+001" have to survive parsing.
        EXPECT_EQ(v->to_string(), c.text);
    }
}

TEST(SemVer, RejectsMalformedVersions) {
    using shell::ErrorCode;
    struct Case {
        const char* text;
        ErrorCode code;
    };
    // TooLarge is kept for well-formed numbers that do not fit: both rows use 2 to the power of
    // 64, one above the largest value, once as the major number and once as a pre-release
    // identifier.
    const Case cases[] = {
        {"", ErrorCode::InvalidInput},                        // not MAJOR.MINOR.PATCH
        {"1", ErrorCode::InvalidInput},                       // not MAJOR.MINOR.PATCH
        {"1.2", ErrorCode::InvalidInput},                     // not MAJOR.MINOR.PATCH
        {"1.2.3.4", ErrorCode::InvalidInput},                 // not a number
        {"01.1.1", ErrorCode::InvalidInput},                  // leading zero
        {"1.01.1", ErrorCode::InvalidInput},                  // leading zero
        {"1.1.01", ErrorCode::InvalidInput},                  // leading zero
        {"1.2.3-01", ErrorCode::InvalidInput},                // leading zero
        {"1.2.3-", ErrorCode::InvalidInput},                  // empty identifier
        {"1.2.3-alpha..1", ErrorCode::InvalidInput},          // empty identifier
        {"1.2.3+", ErrorCode::InvalidInput},                  // empty identifier
        {"1.2.3+build.", ErrorCode::InvalidInput},            // empty identifier
        {"1.2.3-al_pha", ErrorCode::InvalidInput},            // character outside
        {"1.2.3+b+c", ErrorCode::InvalidInput},               // character outside
        {" 1.2.3", ErrorCode::InvalidInput},                  // not a number
        {"v1.2.3", ErrorCode::InvalidInput},                  // not a number
        {"1.2.-3", ErrorCode::InvalidInput},                  // empty
        {"18446744073709551616.0.0", ErrorCode::TooLarge},    // 64 bits
        {"1.2.3-18446744073709551616", ErrorCode::TooLarge},  // 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = shell::SemVer::parse(c.text);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error().code, c.code) << v.error().message;
    }
}

TEST(SemVer, OrdersByPrecedence) {
    // Each version has lower precedence than the next.
    const char* ordered[] = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
        "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "2.1.0", "2.1.1",
    };
    // Compares neighbours only, so 13 entries give 12 pairs. A new version must go in at its exact
    // place, or the pairs around it fail. The bound on i + 1 keeps the second index inside the
    // array.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        SCOPED_TRACE(std::string(ordered[i]) + " < " + ordered[i + 1]);
        auto a = shell::SemVer::parse(ordered[i]);
        auto b = shell::SemVer::parse(ordered[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b);
        // The reverse comparison catches an ordering that answers true both ways.
        EXPECT_GT(*b, *a);
    }
}

TEST(SemVer, BuildMetadataDoesNotCountForPrecedence) {
    auto a = shell::SemVer::parse("1.0.0-alpha+001");
    auto b = shell::SemVer::parse("1.0.0-alpha+exp.sha.5114f85");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // Equality follows precedence, so two equal versions can still differ in text; identical() is
    // the check that tells them apart.
    EXPECT_FALSE(a->identical(*b));
    // Numeric identifiers compare as numbers, not as text.
    auto nine = shell::SemVer::parse("1.0.0-9");
    auto ten = shell::SemVer::parse("1.0.0-10");
    ASSERT_TRUE(nine && ten);
    // As text "10" would sort before "9", since "1" comes before "9".
    EXPECT_LT(*nine, *ten);
}

}  // namespace
