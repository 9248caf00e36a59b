// What the bridge refuses before any command runs: other methods than POST,
// bodies over the size cap, arguments nested too deep; and how many
// wrong-key lines reach stderr.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge.h"
#include "unit/support/app_fixture.h"
#include "unit/support/fake_backend.h"

namespace {

using nlohmann::json;

const std::string k_key(64, 'c');
// %3A is the colon and %7C the bar, so the path decodes to plugin:app|name, a granted command that
// answers 200 when no limit stops the request.
const std::string k_uri = "mirodel-ipc://localhost/plugin%3Aapp%7Cname";

class BridgeLimits : public ::testing::Test {
protected:
    // Puts a known key into the state, the one that send uses unless a test passes another.
    void SetUp() override { m_app.state()->bridge_key = k_key; }

    // The defaults make a request that the bridge accepts, so a test changes just the part it is
    // about. An empty optional as the result means that the request was dropped without an answer.
    std::optional<shell::BridgeResponse> send(std::string_view body, std::string_view method = "POST",
                                              bool over_limit = false, std::string_view key = k_key) {
        // The request refers to this text without owning it, so it needs a name that lives until
        // handle_request returns.
        const std::string origin = origin_text();
        const shell::BridgeRequest request{
            .uri = k_uri,
            .origin = origin,
            .key = key,
            .body = body,
            .document = std::nullopt,
            .method = method,
            .body_over_limit = over_limit,
        };
        return shell::bridge::handle_request(m_app, {"main", "main"}, request);
    }

    // Cuts off the slash that ends the page address, because an Origin holds scheme, host and port
    // but no path.
    static std::string origin_text() {
        std::string page = test_support::service_page();
        return page.substr(0, page.size() - 1);
    }

    // The cast is unchecked and holds only as long as make_app installs a FakeBackend.
    test_support::FakeBackend& fake() {
        return static_cast<test_support::FakeBackend&>(*m_app.state()->backend);
    }

    shell::AppHandle m_app = test_support::make_app();
};

// The object is one level and the arrays are the other depth - 1, so nested(3) is {"a":[[]]}.
// depth must be at least 1, because 0 - 1 wraps to a huge size.
std::string nested(std::size_t depth) {
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// The method is compared with its case, so "post" is refused like GET, and so is an empty method.
TEST_F(BridgeLimits, OnlyPostReachesACommand) {
    struct Case {
        std::string method;
        int status;
    };
    for (const auto& c :
         std::vector<Case>{{"POST", 200}, {"GET", 405}, {"PUT", 405}, {"post", 405}, {"", 405}}) {
        SCOPED_TRACE(c.method);
        auto response = send("{}", c.method);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, c.status);
        if (c.status == 405) {
            EXPECT_EQ(json::parse(response->body), json("the bridge accepts only POST requests"));
            // The page may read the refusal.
            EXPECT_TRUE(std::ranges::any_of(
                response->headers, [](auto& h) { return h.first == "Access-Control-Allow-Origin"; }));
        }
    }
}

TEST_F(BridgeLimits, ABodyOverTheCapIsAnsweredWithItsOwnText) {
    // As the backend delivers it: the start of the body and the flag.
    std::string start(shell::bridge::k_max_body_bytes + 1, ' ');
    // The same body, one byte over the cap, must get the same 413 with and without the flag, so
    // the bridge has to measure the size itself when the flag is not set.
    for (bool flagged : {true, false}) {
        SCOPED_TRACE(flagged ? "flagged by the backend" : "delivered whole");
        auto response = send(start, "POST", flagged);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 413);
        EXPECT_EQ(json::parse(response->body), json(std::string(shell::bridge::k_too_large_text)));
    }
    // At the cap exactly it is read as arguments.
    std::string padded = "{}" + std::string(shell::bridge::k_max_body_bytes - 2, ' ');
    // Two braces and the cap less two in spaces add up to exactly the cap. JSON allows trailing
    // spaces, so this reads as an empty object and shows that the cap itself is still accepted.
    auto response = send(padded);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
}

// No response at all, instead of 405 or 413, shows that the key is compared first. The capture
// only keeps the bridge's lines out of the test output.
TEST_F(BridgeLimits, TheKeyIsCheckedBeforeTheMethodAndTheSize) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(send("{}", "GET", false, std::string(64, 'd')).has_value());
    EXPECT_FALSE(send("{}", "POST", true, std::string(64, 'd')).has_value());
    testing::internal::GetCapturedStderr();
}

// The rows of unclosed brackets are not valid JSON either, yet they must get the depth text, so
// depth has to be judged before the parser can complain. In the last row, taking the escaped quote
// for the end of the string would count the braces after it.
TEST_F(BridgeLimits, NestingIsLimitedWithoutRecursion) {
    struct Case {
        std::string name;
        std::string body;
        int status;
    };
    const std::size_t limit = shell::bridge::k_max_depth;
    const std::vector<Case> cases = {
        {"at the limit", nested(limit), 200},
        {"one past the limit", nested(limit + 1), 400},
        // Deep enough to overflow the stack of a recursive reader.
        {"four million levels", std::string(4'000'000, '['), 400},
        {"objects count like arrays", std::string(limit + 1, '{'), 400},
        {"brackets in a string do not count", "{\"a\":\"" + std::string(10'000, '[') + "\"}", 200},
        {"nor after an escaped quote", "{\"a\":\"\\\"" + std::string(10'000, '{') + "\"}", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = send(c.body);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, c.status);
        if (c.status == 400) {
            // The text spells out 128, so a change of k_max_depth has to be made here too.
            EXPECT_EQ(json::parse(response->body), json("the arguments nest deeper than 128 levels"));
        }
    }
}

TEST_F(BridgeLimits, WrongKeyLinesAreRateLimitedAndTheRestCounted) {
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(send("{}", "POST", false, "wrong").has_value());
    std::string burst = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(burst), shell::bridge::k_wrong_key_lines_per_second) << burst;

    // The second ends: one line counts the rest.
    ASSERT_EQ(fake().timeouts.size(), 1u);
    // The whole burst shares one timer. The fake backend holds it until the test fires it, so no
    // real second passes.
    EXPECT_EQ(fake().timeouts.front().delay, std::chrono::seconds(1));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fake().fire_timeout());
    std::string summary = testing::internal::GetCapturedStderr();
    // 97 of the 100 requests are counted here, so the burst above wrote three lines; another value
    // of the per-second limit changes this number.
    EXPECT_EQ(summary, "bridge: … 97 more requests with a wrong key were dropped\n");

    // A new second writes lines again, and a quiet one writes no summary.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(send("{}", "POST", false, "wrong").has_value());
    // Firing succeeds only if the wrong key just sent has set a new timer, the first one being
    // used up.
    ASSERT_TRUE(fake().fire_timeout());
    std::string quiet = testing::internal::GetCapturedStderr();
    // The one line is the request's own; a summary for zero dropped requests would make it two.
    EXPECT_EQ(lines(quiet), 1) << quiet;
    EXPECT_NE(quiet.find("did not match"), std::string::npos);
}

TEST(BridgePageScript, CarriesTheCapAndItsText) {
    std::string script = shell::bridge::page_script("00");
    EXPECT_NE(script.find(std::to_string(shell::bridge::k_max_body_bytes)), std::string::npos);
    EXPECT_NE(script.find(shell::bridge::k_too_large_text), std::string::npos);
    // An @ left over would be a marker that was not filled in, so the script cannot use that
    // character for anything else.
    EXPECT_EQ(script.find('@'), std::string::npos);
}

}  // namespace
