/*
 * Follows a request through the bridge from its raw parts to the answer: first the run's key, then
 * the page's origin, the command in the address and the JSON arguments, and at last the command's
 * value or an error with its status. The fixture sets a known key in the app's state and sends
 * requests whose parts a test can replace or leave out. A wrong key yields no answer at all, only
 * a line on stderr, while every later refusal in these tests is a JSON string. Separate tests
 * cover how the key is made and compared and how it gets into the page script.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge.h"
#include "shell/platform.h"
#include "unit/support/app_fixture.h"
#include "unit/support/fake_backend.h"

namespace {

using nlohmann::json;

const std::string k_run_key(64, 'a');
const std::string k_command_uri = "mirodel-ipc://localhost/plugin%3Aapp%7Cname";

std::string service_origin() {
    std::string page = test_support::service_page();
    return page.substr(0, page.size() - 1);  // without the path's "/"
}

// Compares the name with its case and returns the first match. An absent header gives an empty
// optional, which lets a table row demand that a header is not sent.
std::optional<std::string> header(const shell::BridgeResponse& response, const std::string& name) {
    for (auto& [key, value] : response.headers)
        if (key == name) return value;
    return std::nullopt;
}

class Bridge : public ::testing::Test {
protected:
    // Replaces whatever key the app has, so that the tests know the right one and can derive near
    // misses from it.
    void SetUp() override { m_app.state()->bridge_key = k_run_key; }

    // Key and origin are optional because a missing header and an empty one are separate cases:
    // std::nullopt leaves the field out, an empty string sends it without content.
    std::optional<shell::BridgeResponse> send(std::optional<std::string> key, std::optional<std::string> origin,
                                                std::string uri = k_command_uri, std::string body = "{}") {
        // The request below holds only views, so the arguments move into members that outlive the
        // call. The moves must come before the views are taken.
        m_key = std::move(key);
        m_origin = std::move(origin);
        m_uri = std::move(uri);
        m_body = std::move(body);
        const shell::BridgeRequest request{
            .uri = m_uri,
            .origin = m_origin ? std::optional<std::string_view>(*m_origin) : std::nullopt,
            .key = m_key ? std::optional<std::string_view>(*m_key) : std::nullopt,
            .body = m_body,
            .document = std::nullopt,
        };
        return shell::bridge::handle_request(m_app, {"main", "main"}, request);
    }

    // Unchecked cast: it relies on make_app_with_window installing a FakeBackend.
    test_support::FakeBackend& fake() {
        return static_cast<test_support::FakeBackend&>(*m_app.state()->backend);
    }

    shell::AppHandle m_app = test_support::make_app_with_window();

private:
    std::optional<std::string> m_key, m_origin;
    std::string m_uri, m_body;
};

// The page's origin differs from that of the bridge's own scheme, so a browser lets the page read
// the answer only if this header names the page's origin.
TEST_F(Bridge, AnswersWithTheCommandsValueAndEchoesTheOrigin) {
    auto response = send(k_run_key, service_origin());
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(json::parse(response->body), json("ハルモリ"));
    EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), service_origin());
    EXPECT_EQ(header(*response, "Content-Type"), "application/json");
}

// The near misses differ in one digit, in case or in length, so a comparison that ignores case or
// stops at the shorter key would fail here. The last two rows would get a 400 with the right key;
// no answer shows that the key is judged first.
TEST_F(Bridge, RequestsWithoutTheRunsKeyAreDroppedWithOneLineThatShowsNoKey) {
    struct Case {
        std::string name;
        std::optional<std::string> key;
        std::optional<std::string> origin;
    };
    const std::string other_key(64, 'b');
    const std::vector<Case> cases = {
        {"another key of the same length", other_key, service_origin()},
        {"the key with its last digit changed", std::string(63, 'a') + "b", service_origin()},
        {"a prefix of the key", std::string(32, 'a'), service_origin()},
        {"the key in upper case", std::string(64, 'A'), service_origin()},
        {"the key and more", k_run_key + "a", service_origin()},
        {"no key", std::nullopt, service_origin()},
        {"an empty key", std::string(), service_origin()},
        // The key is checked before the page address.
        {"a wrong key without an Origin", other_key, std::nullopt},
        {"a wrong key from a sandboxed frame", other_key, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a second of its own: a few lines a second are written.
        while (fake().fire_timeout()) {
        }
        // Starts after the pending timers have fired, so that nothing they write counts among this
        // case's lines.
        testing::internal::CaptureStderr();
        auto response = send(c.key, c.origin);
        std::string stderr_text = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(response.has_value());
        EXPECT_EQ(std::count(stderr_text.begin(), stderr_text.end(), '\n'), 1) << stderr_text;
        EXPECT_NE(stderr_text.find("did not match"), std::string::npos) << stderr_text;
        EXPECT_EQ(stderr_text.find(k_run_key), std::string::npos);
        // A missing key has no text to look for, and an empty one is found at the start of any
        // string, so the check would fail for both without this condition.
        if (c.key && !c.key->empty()) {
            EXPECT_EQ(stderr_text.find(*c.key), std::string::npos);
        }
    }
}

// The status tells how far a request got: 400 for one that cannot be read, 403 for a refused page
// or command, 404 for a missing module, 501 for a command the platform lacks. Without an Origin
// there is nothing to echo and the header is absent; an Origin that is no URL is echoed as it
// came.
TEST_F(Bridge, RefusalsAreJsonStringsWithTheirTexts) {
    struct Case {
        std::string name;
        std::optional<std::string> origin;
        std::string uri;
        std::string body;
        int status;
        std::string want;
        std::optional<std::string> allow_origin;
    };
    const std::string origin = service_origin();
    const std::vector<Case> cases = {
        {"no Origin header", std::nullopt, k_command_uri, "{}", 400, "missing Origin header", std::nullopt},
        {"a sandboxed frame", "null", k_command_uri, "{}", 400, "Origin header is not a valid URL", "null"},
        {"an Origin that is no URL", "localhost", k_command_uri, "{}", 400,
         "Origin header is not a valid URL", "localhost"},
        {"a page of another origin", "https://elsewhere.example", k_command_uri, "{}", 403,
         "Command plugin:app|name not allowed by ACL", "https://elsewhere.example"},
        {"a command no grant covers", origin, "mirodel-ipc://localhost/plugin%3Awindow%7Cclose", "{}", 403,
         "Command plugin:window|close not allowed by ACL", origin},
        {"a granted command without its module", origin, "mirodel-ipc://localhost/plugin%3Atray%7Cnew", "{}",
         404, "plugin tray not found", origin},
        {"a granted command that the platform does not carry out", origin,
         "mirodel-ipc://localhost/plugin%3Awindow%7Cavailable_monitors", "{}", 501,
         "listing monitors is not available on this platform yet", origin},
        {"a body that is not JSON", origin, k_command_uri, "{\"a\":", 400,
         "the request body is not valid JSON", origin},
        {"arguments that are not an object", origin, k_command_uri, "[1]", 400,
         "the arguments must be a JSON object", origin},
        {"no command in the address", origin, "mirodel-ipc://localhost/", "{}", 400,
         "the request names no command", origin},
        {"a query after the command", origin, k_command_uri + "?x=1", "{}", 400,
         "the request names no command", origin},
        {"another scheme", origin, "https://localhost/plugin%3Aapp%7Cname", "{}", 400,
         "the request names no command", origin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = send(k_run_key, c.origin, c.uri, c.body);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, c.status);
        // With exceptions turned off, a body that is not JSON parses to a discarded value, which
        // fails the comparison instead of throwing out of the loop.
        EXPECT_EQ(json::parse(response->body, nullptr, false), json(c.want));
        EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), c.allow_origin);
    }
}

TEST_F(Bridge, EachCallIsJudgedByItsOwnOrigin) {
    // The bridge keeps the last Origin it parsed: calls that alternate between
    // origins, or pass one that is no URL, must not see another call's page.
    const std::string service = service_origin();
    const struct {
        std::string origin;
        int status;
    } calls[] = {
        {service, 200}, {"https://elsewhere.example", 403}, {service, 200}, {"null", 400}, {service, 200},
        {service, 200}, {"https://elsewhere.example", 403},
    };
    // The order of the calls is the test. A page left over from the call before would turn the
    // second into a 200 or the third into a 403, and the service after "null" must not inherit the
    // failed parse. The two service calls in a row cover an Origin that repeats.
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE("call " + std::to_string(i) + " from " + calls[i].origin);
        auto response = send(k_run_key, calls[i].origin);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, calls[i].status);
        EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), calls[i].origin);
    }
}

// Empty text is not valid JSON, so the bridge has to treat it apart from a body like {"a": which
// gets a 400. The result is the same as for {}.
TEST_F(Bridge, AnEmptyBodyMeansNoArguments) {
    auto response = send(k_run_key, service_origin(), k_command_uri, "");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(json::parse(response->body), json("ハルモリ"));
}

TEST(BridgeKey, IsTheBackendsRandomBytesInLowerCaseHex) {
    test_support::FakeBackend backend;
    backend.next_byte = 0xF0;
    auto key = shell::bridge::generate_key(backend);
    ASSERT_TRUE(key);
    // A floor of 16 random bytes is 128 bits, or 32 hex digits in the key.
    EXPECT_GE(shell::bridge::k_key_bytes, 16u);
    std::string want;
    for (std::size_t i = 0; i < shell::bridge::k_key_bytes; ++i) {
        static constexpr char k_digits[] = "0123456789abcdef";
        // The fake's bytes count up from 0xF0 and wrap in eight bits: i = 0 gives f0, i = 15 gives
        // ff, and a longer key goes on with 00, whose leading zero must not be lost.
        const auto byte = static_cast<unsigned char>(0xF0 + i);
        // High half first: 0xF1 becomes "f" and then "1".
        want += k_digits[byte >> 4];
        want += k_digits[byte & 0xF];
    }
    EXPECT_EQ(*key, want);

    // When the backend has no random bytes, the caller must get its error text unchanged and no
    // key.
    backend.random_error = "no entropy";
    auto failed = shell::bridge::generate_key(backend);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "no entropy");
}

// Uses the real platform backend instead of the fake. Both arrays start as zeros, so a call that
// reports success without filling them fails here; two true draws of 32 bytes match with a chance
// of 1 in 2^256.
TEST(PlatformRandom, GivesFreshBytesEveryTime) {
    auto backend = shell::platform_backend();
    std::array<std::uint8_t, 32> first{}, second{};
    ASSERT_TRUE(backend->random_bytes(first));
    ASSERT_TRUE(backend->random_bytes(second));
    EXPECT_NE(first, second);
}

// The rows differ in the first character, in the last one, and in length with either side shorter,
// so a comparison that skips an end or reads only the common part is caught.
TEST(BridgeKey, EqualOnlyForTheSameBytes) {
    struct Case {
        std::string a, b;
        bool want;
    };
    const std::vector<Case> cases = {
        {"0123abcd", "0123abcd", true}, {"0123abcd", "1123abcd", false}, {"0123abcd", "0123abce", false},
        {"0123abcd", "0123abc", false}, {"0123abc", "0123abcd", false},  {"", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(shell::bridge::keys_equal(c.a, c.b), c.want);
    }
}

// The quotes belong to the searched text: each value has to stand in the script as a complete
// string literal. The last check makes sure that no placeholder stayed unfilled.
TEST(BridgePageScript, CarriesTheKeyTheSchemeAndTheHeader) {
    std::string script = shell::bridge::page_script("0f1e2d3c");
    EXPECT_NE(script.find("'0f1e2d3c'"), std::string::npos);
    EXPECT_NE(script.find("'mirodel-ipc://localhost/'"), std::string::npos);
    EXPECT_NE(script.find("'Mirodel-Bridge-Key'"), std::string::npos);
    EXPECT_EQ(script.find("@BRIDGE_"), std::string::npos);
}

}  // namespace
