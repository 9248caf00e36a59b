#include <gtest/gtest.h>

#include <string>

#include "shell/remote_pattern.h"
#include "shell/url.h"
#include "shell/url_pattern.h"

namespace {

using shell::compile_remote_pattern;

// The page address as the authority holds it: parsed once.
bool remote_pattern_matches(const shell::url_pattern::UrlPattern& pattern, std::string_view address) {
    auto page = shell::url::parse(address);
    EXPECT_TRUE(page) << address;
    return page && shell::remote_pattern_matches(pattern, *page);
}

TEST(RemotePattern, AdjustsSearchHashAndPathnameBeforeCompiling) {
    struct Case {
        const char* source;
        const char* pathname;
        const char* search;
        const char* hash;
        const char* port;
    };
    const Case cases[] = {
        // The system's own form: left as written.
        {"https://service.test/*", "/*", "*", "*", ""},
        // A missing, empty or "/" pathname matches any path.
        {"https://service.test", "*", "*", "*", ""},
        {"https://service.test/", "*", "*", "*", ""},
        {"https://service.test/booking", "/booking", "*", "*", ""},
        // An empty search or hash (a bare "?" or "#") matches any.
        {"https://service.test/a?", "/a", "*", "*", ""},
        {"https://service.test/a#", "/a", "*", "*", ""},
        {"https://service.test/a?#", "/a", "*", "*", ""},
        {"https://service.test/a?q=1", "/a", "q=1", "*", ""},
        {"https://service.test/a#top", "/a", "*", "top", ""},
        // Moving to the search from the host gives the pathname "/", which then becomes "*".
        {"https://service.test?q=1", "*", "q=1", "*", ""},
        // A host without a port: the empty port. An explicit port stays.
        {"https://service.test:8443/*", "/*", "*", "*", "8443"},
        {"https://service.test:*/*", "/*", "*", "*", "*"},
        {"https://service.test:443/*", "/*", "*", "*", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto pattern = compile_remote_pattern(c.source);
        ASSERT_TRUE(pattern) << pattern.error().message;
        EXPECT_EQ(pattern->protocol(), "https");
        EXPECT_EQ(pattern->hostname(), "service.test");
        EXPECT_EQ(pattern->port(), c.port);
        EXPECT_EQ(pattern->pathname(), c.pathname);
        EXPECT_EQ(pattern->search(), c.search);
        EXPECT_EQ(pattern->hash(), c.hash);
    }
}

TEST(RemotePattern, AdjustedPatternsMatchWhatTheUnadjustedOnesWouldNot) {
    struct Case {
        const char* source;
        const char* url;
        bool want;
    };
    const Case cases[] = {
        // "/" became "*": every path of the origin.
        {"https://service.test/", "https://service.test/deep/path?x=1#y", true},
        {"https://service.test/booking", "https://service.test/booking?x=1#y", true},
        {"https://service.test/booking", "https://service.test/booking/2", false},
        {"https://service.test/a?q=1", "https://service.test/a?q=1#anything", true},
        {"https://service.test/a?q=1", "https://service.test/a?q=2", false},
        // The empty port matches only the default port.
        {"https://service.test/*", "https://service.test:443/x", true},
        {"https://service.test/*", "https://service.test:8443/x", false},
        {"https://service.test:8443/*", "https://service.test/x", false},
        {"https://service.test:8443/*", "https://service.test:8443/x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " against " + c.url);
        auto pattern = compile_remote_pattern(c.source);
        ASSERT_TRUE(pattern) << pattern.error().message;
        EXPECT_EQ(remote_pattern_matches(*pattern, c.url), c.want);
        auto tested = pattern->test(c.url);
        ASSERT_TRUE(tested);
        EXPECT_EQ(*tested, c.want);
    }
}

TEST(RemotePattern, TheServicePatternMatchesOnlyTheServiceOrigin) {
    auto pattern = compile_remote_pattern("https://localhost:8443/*");
    ASSERT_TRUE(pattern) << pattern.error().message;
    struct Case {
        const char* url;
        bool want;
    };
    const Case cases[] = {
        {"https://localhost:8443/", true},
        {"https://localhost:8443/reservations/42?view=full#notes", true},
        {"https://LOCALHOST:8443/x", true},
        {"https://localhost:8443/a/../b", true},
        {"http://localhost:8443/", false},
        {"https://localhost/", false},
        {"https://localhost:443/", false},
        {"https://localhost:8444/", false},
        {"https://127.0.0.1:8443/", false},
        {"https://localhost.evil.test:8443/", false},
        {"https://evil.test/https://localhost:8443/", false},
        {"wss://localhost:8443/", false},
        // Not URLs at all: no match, not an error.
        {"", false},
        {"localhost:8443/", false},
        {"https://localhost:99999/", false},
        {"https://[::1/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto tested = pattern->test(c.url);
        ASSERT_TRUE(tested) << tested.error().message;
        EXPECT_EQ(*tested, c.want);
    }
}

TEST(RemotePattern, InvalidPatternIsAnErrorNotANoMatch) {
    const char* invalid[] = {
        "/relative/*",                 // no protocol, no base
        "service.test/*",              // read as a relative pathname
        "https://service.test/:a/:a",  // duplicate group name
        "https://service.test/(",      // unbalanced regular expression
        "https://bad host/*",          // not a hostname
        "https://service.test:99999/*",
        "https://service.test/([)",  // the regular expression does not compile
    };
    for (const char* source : invalid) {
        SCOPED_TRACE(source);
        auto pattern = compile_remote_pattern(source);
        ASSERT_FALSE(pattern);
        EXPECT_EQ(pattern.error().code, shell::ErrorCode::InvalidInput) << pattern.error().message;
    }
}

TEST(RemotePattern, ATestThatEndsInAnErrorIsNoMatch) {
    // A repeated group of a custom regular expression nests the match one
    // level per repetition; past the matcher's bound the test ends in an
    // error, which counts as no match.
    auto pattern = compile_remote_pattern("https://service.test/:rest((?:[a-z]|\\/)*)");
    ASSERT_TRUE(pattern) << pattern.error().message;
    const std::string short_url = "https://service.test/" + std::string(100, 'a');
    const std::string long_url = "https://service.test/" + std::string(5000, 'a');
    EXPECT_TRUE(remote_pattern_matches(*pattern, short_url));
    auto tested = pattern->test(long_url);
    ASSERT_FALSE(tested);
    EXPECT_EQ(tested.error().code, shell::ErrorCode::TooComplex) << tested.error().message;
    EXPECT_FALSE(remote_pattern_matches(*pattern, long_url));
    // A repeated class takes its run in a loop, however long.
    auto flat = compile_remote_pattern("https://service.test/:rest([a-z\\/]*)");
    ASSERT_TRUE(flat) << flat.error().message;
    EXPECT_TRUE(remote_pattern_matches(*flat, long_url));
}

TEST(RemotePattern, LongAddressesMatchWithoutARegularExpressionEngine) {
    // Wildcards and fixed text are matched by the part matcher, which scans
    // in loops, so a long address is matched in full rather than cut off or
    // overflowing the stack.
    auto pattern = compile_remote_pattern("https://service.test/*");
    ASSERT_TRUE(pattern);
    std::string path;
    for (int i = 0; i < 20000; ++i) path += "/s" + std::to_string(i % 10);
    const std::string url =
        "https://service.test" + path + "?" + std::string(100000, 'q') + "#" + std::string(50000, 'h');
    auto executed = pattern->exec(url);
    ASSERT_TRUE(executed) << executed.error().message;
    ASSERT_TRUE(executed->has_value());
    EXPECT_EQ((*executed)->pathname.groups.at("0"), path.substr(1));
    EXPECT_EQ((*executed)->search.input.size(), 100000u);
    // The same through the parsed address, without a second parse.
    auto page = shell::url::parse(url);
    ASSERT_TRUE(page);
    auto from_parsed = pattern->exec(*page);
    ASSERT_TRUE(from_parsed) << from_parsed.error().message;
    ASSERT_TRUE(from_parsed->has_value());
    EXPECT_EQ((*from_parsed)->pathname.groups, (*executed)->pathname.groups);
    EXPECT_EQ((*from_parsed)->hash.input, (*executed)->hash.input);
    ASSERT_EQ((*from_parsed)->inputs.size(), 1u);
    EXPECT_EQ(std::get<std::string>((*from_parsed)->inputs[0]), page->href());
    EXPECT_FALSE(remote_pattern_matches(*pattern, "https://other.test" + path));
}

TEST(RemotePattern, CopiesMatchLikeTheOriginal) {
    auto pattern = compile_remote_pattern("https://service.test/*");
    ASSERT_TRUE(pattern);
    const shell::url_pattern::UrlPattern copy = *pattern;
    shell::url_pattern::UrlPattern assigned = *compile_remote_pattern("https://other.test/*");
    assigned = copy;
    const shell::url_pattern::UrlPattern* all[] = {&*pattern, &copy, &assigned};
    for (const auto* p : all) {
        EXPECT_TRUE(remote_pattern_matches(*p, "https://service.test/a"));
        EXPECT_FALSE(remote_pattern_matches(*p, "https://other.test/a"));
        EXPECT_EQ(p->hostname(), "service.test");
    }
}

}  // namespace
