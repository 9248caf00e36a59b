#include "lib/new_window_policy.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/opener.h"
#include "shell/url.h"
#include "shell/window.h"

namespace {

using shell::NewWindowAnswer;
using shell::NewWindowFeatures;

struct OpenerCall {
    std::string url;
    std::optional<std::string> with;

    friend bool operator==(const OpenerCall&, const OpenerCall&) = default;
};

void PrintTo(const OpenerCall& call, std::ostream* os) {
    *os << '"' << call.url << "\" with " << (call.with ? *call.with : std::string("(default handler)"));
}

enum class Outcome { Succeeds, Fails };

// An application whose only service is an opener that records every call and
// answers with the outcome the test sets.
class RecordingApp {
public:
    RecordingApp() : m_handle(std::make_shared<shell::AppState>()) {
        auto calls = m_calls;
        auto outcome = m_outcome;
        m_handle.state()->services.add(std::make_unique<shell::UrlOpener>(
            [calls, outcome](const std::string& url, const std::optional<std::string>& with) -> shell::Result<void> {
                calls->push_back({url, with});
                if (*outcome == Outcome::Fails) return shell::fail("no application is registered for this scheme");
                return {};
            }));
    }

    mirodel::new_window_policy policy() const { return mirodel::new_window_policy{m_handle}; }
    const std::vector<OpenerCall>& calls() const { return *m_calls; }
    void set_outcome(Outcome outcome) { *m_outcome = outcome; }

private:
    std::shared_ptr<std::vector<OpenerCall>> m_calls = std::make_shared<std::vector<OpenerCall>>();
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>(Outcome::Succeeds);
    shell::AppHandle m_handle;
};

shell::url::Url parsed(const std::string& text) {
    auto url = shell::url::parse(text);
    EXPECT_TRUE(url.has_value()) << "test input does not parse: " << text;
    return url ? *url : shell::url::Url{};
}

std::vector<OpenerCall> default_handler(std::string url) { return {{std::move(url), std::nullopt}}; }

struct Case {
    const char* name;
    const char* requested;  // as the page wrote it
    std::vector<OpenerCall> want;
};

TEST(NewWindowPolicy, HandsExternalSchemesToTheDefaultHandlerAndRefusesEveryWindow) {
    const Case cases[] = {
        // Handed on, as the parser writes the URL out.
        {"https", "https://example.test/timetable", default_handler("https://example.test/timetable")},
        {"http", "http://example.test/", default_handler("http://example.test/")},
        {"https in capitals", "HTTPS://Booking.Example.TEST/Route/7?Day=Mon#Seat",
         default_handler("https://booking.example.test/Route/7?Day=Mon#Seat")},
        {"http in mixed case with its default port", "HtTp://EXAMPLE.test:80/a",
         default_handler("http://example.test/a")},
        {"a path the page wrote with spaces", "https://example.test/a b/c d?q=x y#f g",
         default_handler("https://example.test/a%20b/c%20d?q=x%20y#f%20g")},
        {"the service's own page", "https://localhost:8443/bookings/42?view=full",
         default_handler("https://localhost:8443/bookings/42?view=full")},
        {"the service's start page", "https://localhost:8443/", default_handler("https://localhost:8443/")},
        {"mailto with subject and body", "mailto:desk@example.test?subject=Booking%2042&body=Seat%2012A",
         default_handler("mailto:desk@example.test?subject=Booking%2042&body=Seat%2012A")},
        {"mailto with an unencoded subject", "mailto:desk@example.test?subject=Booking 42",
         default_handler("mailto:desk@example.test?subject=Booking%2042")},
        {"mailto in capitals keeps its address as written", "MAILTO:Desk@Example.TEST",
         default_handler("mailto:Desk@Example.TEST")},
        {"mailto with several recipients", "mailto:a@example.test,b@example.test?cc=c@example.test",
         default_handler("mailto:a@example.test,b@example.test?cc=c@example.test")},
        {"tel", "tel:+81-3-1234-5678", default_handler("tel:+81-3-1234-5678")},
        {"tel in capitals", "TEL:0312345678", default_handler("tel:0312345678")},
        {"user name, password, port, query and fragment",
         "https://agent:s3cr%40t@example.test:8443/a/b?x=1&y=2#part",
         default_handler("https://agent:s3cr%40t@example.test:8443/a/b?x=1&y=2#part")},
        {"user name and password in mixed case", "http://Agent:PassWord@EXAMPLE.test/p?Q#F",
         default_handler("http://Agent:PassWord@example.test/p?Q#F")},
        {"an IPv4 host", "http://127.0.0.1:9/x", default_handler("http://127.0.0.1:9/x")},
        {"an IPv6 host", "https://[::1]:8443/", default_handler("https://[::1]:8443/")},

        // Refused without a call.
        {"about:blank", "about:blank", {}},
        {"javascript", "javascript:alert(1)", {}},
        {"file", "file:///etc/passwd", {}},
        {"data", "data:text/html,<p>hi</p>", {}},
        {"blob", "blob:https://localhost:8443/0b4c1f8e-7a5d-4c8b-9b7e-2f3d6a1c9e00", {}},
        {"ftp, the length of tel", "ftp://example.test/file", {}},
        {"ws", "ws://example.test/", {}},
        {"wss, the length of http", "wss://example.test/", {}},
        {"a scheme of five bytes other than https", "httpx://example.test/", {}},
        {"a scheme of six bytes other than mailto", "mailtp:desk@example.test", {}},
        {"a prefix of http", "htt://example.test/", {}},
        {"tel with one more byte", "tel2:123", {}},
        {"a scheme one byte longer than the longest row", "bitcoin:1BoatSLRHtKNngkdXEeobR76b53LETtpyT", {}},
        {"a scheme longer than the table", "view-source:https://example.test/", {}},
        {"a one-letter scheme", "x:y", {}},
        {"sms", "sms:+81312345678", {}},
        {"intent", "intent://scan/#Intent;scheme=zxing;end", {}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingApp app;
        auto policy = app.policy();
        EXPECT_EQ(policy(parsed(c.requested), NewWindowFeatures{}), NewWindowAnswer::Refuse);
        EXPECT_EQ(app.calls(), c.want);
    }
}

TEST(NewWindowPolicy, AFailingOpenerLeavesTheAnswerRefuseAndTheNextRequestIsHandled) {
    RecordingApp app;
    auto policy = app.policy();

    app.set_outcome(Outcome::Fails);
    EXPECT_EQ(policy(parsed("tel:+81-3-1234-5678"), NewWindowFeatures{}), NewWindowAnswer::Refuse);

    app.set_outcome(Outcome::Succeeds);
    EXPECT_EQ(policy(parsed("https://example.test/next"), NewWindowFeatures{}), NewWindowAnswer::Refuse);
    // A refused scheme after the failure still makes no call.
    EXPECT_EQ(policy(parsed("about:blank"), NewWindowFeatures{}), NewWindowAnswer::Refuse);

    const std::vector<OpenerCall> want = {{"tel:+81-3-1234-5678", std::nullopt},
                                          {"https://example.test/next", std::nullopt}};
    EXPECT_EQ(app.calls(), want);
}

TEST(NewWindowPolicy, ARequestedSizeOrPositionChangesNothing) {
    struct FeaturesCase {
        const char* name;
        NewWindowFeatures features;
    };
    const FeaturesCase cases[] = {
        {"size", {shell::LogicalSize{640, 480}, std::nullopt}},
        {"position", {std::nullopt, shell::LogicalPosition{-100, 20000}}},
        {"both", {shell::LogicalSize{1, 1}, shell::LogicalPosition{0.5, 0.5}}},
        {"an empty size", {shell::LogicalSize{0, 0}, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingApp app;
        auto policy = app.policy();
        EXPECT_EQ(policy(parsed("https://example.test/popup"), c.features), NewWindowAnswer::Refuse);
        EXPECT_EQ(policy(parsed("javascript:void(0)"), c.features), NewWindowAnswer::Refuse);
        EXPECT_EQ(app.calls(), default_handler("https://example.test/popup"));
    }
}

TEST(NewWindowPolicy, TheSameLinkTwiceIsHandedOnTwice) {
    RecordingApp app;
    auto policy = app.policy();
    EXPECT_EQ(policy(parsed("mailto:desk@example.test"), NewWindowFeatures{}), NewWindowAnswer::Refuse);
    EXPECT_EQ(policy(parsed("mailto:desk@example.test"), NewWindowFeatures{}), NewWindowAnswer::Refuse);
    const std::vector<OpenerCall> want = {{"mailto:desk@example.test", std::nullopt},
                                          {"mailto:desk@example.test", std::nullopt}};
    EXPECT_EQ(app.calls(), want);
}

TEST(NewWindowPolicy, FindsTheOpenerRegisteredAfterThePolicyWasMade) {
    // The policy looks the service up on every call, not when it is made.
    shell::AppHandle handle(std::make_shared<shell::AppState>());
    mirodel::new_window_policy policy{handle};
    auto calls = std::make_shared<std::vector<std::string>>();
    handle.state()->services.add(std::make_unique<shell::UrlOpener>(
        [calls](const std::string& url, const std::optional<std::string>&) -> shell::Result<void> {
            calls->push_back(url);
            return {};
        }));
    EXPECT_EQ(policy(parsed("https://example.test/late"), NewWindowFeatures{}), NewWindowAnswer::Refuse);
    EXPECT_EQ(*calls, std::vector<std::string>{"https://example.test/late"});
}

TEST(NewWindowPolicyDeathTest, AMissingOpenerEndsTheProcessWithStatus101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mirodel::new_window_policy policy{shell::AppHandle(std::make_shared<shell::AppState>())};
    auto url = parsed("https://example.test/");
    EXPECT_EXIT(policy(url, NewWindowFeatures{}), testing::ExitedWithCode(101), "URL opener");
}

TEST(NewWindowPolicy, RefusedSchemesDoNotNeedTheOpener) {
    // Only a matching scheme looks the service up, so this request neither calls nor ends anything.
    mirodel::new_window_policy policy{shell::AppHandle(std::make_shared<shell::AppState>())};
    EXPECT_EQ(policy(parsed("about:blank"), NewWindowFeatures{}), NewWindowAnswer::Refuse);
}

}  // namespace
