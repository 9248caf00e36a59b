#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge.h"
#include "events.h"
#include "unit/support/app_fixture.h"

namespace {

using nlohmann::json;
using shell::DocumentRef;
using shell::ErrorCode;
using shell::EventHub;
using shell::EventTarget;

const std::string k_service = "https://service.test";
const std::string k_stranger = "https://other.test";

DocumentRef doc(char fill, std::string webview = "main") {
    return {std::move(webview), std::string(32, fill)};
}

// A poll that the hub answers now or later; keeps what it got.
struct Poll {
    std::optional<json> answer;
    shell::PollReply reply() {
        return [this](json value) { answer = std::move(value); };
    }
};

// The document numbered `n`, its id the number in 32 hex digits.
DocumentRef numbered(std::size_t n) {
    std::string id(32, '0');
    for (std::size_t at = id.size(); n > 0; n /= 16) id[--at] = "0123456789abcdef"[n % 16];
    return {"main", id};
}

TEST(EventNames, AllowedCharactersAndLength) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"resized", true},
        {"window:scale_factor_changed", true},
        {"a/b-c_D9", true},
        {std::string(shell::k_max_event_name, 'x'), true},
        {std::string(shell::k_max_event_name + 1, 'x'), false},
        {"", false},
        {"has space", false},
        {"dot.ted", false},
        {"caf\xC3\xA9", false},
        {std::string("nul\0x", 5), false},
    };
    for (const auto& c : cases) {
        auto checked = shell::check_event_name(c.name);
        EXPECT_EQ(bool(checked), c.valid) << c.name;
        if (!checked) {
            EXPECT_EQ(checked.error().code, ErrorCode::BadArgument);
        }
    }
}

// Who hears what: origins, targets and filters, in one fixture of four
// listeners.
TEST(EventHubRouting, OriginsTargetsAndFilters) {
    EventHub hub;
    const auto a = doc('a'), b = doc('b'), c = doc('c'), d = doc('d', "side");
    ASSERT_TRUE(hub.listen(a, k_service, "ping", EventTarget::any(), 1));
    ASSERT_TRUE(hub.listen(b, k_service, "ping", EventTarget::to("main"), 2));
    ASSERT_TRUE(hub.listen(c, k_stranger, "ping", EventTarget::any(), 3));
    ASSERT_TRUE(hub.listen(d, k_service, "ping", EventTarget::to("side"), 4));
    ASSERT_TRUE(hub.listen(a, k_service, "other", EventTarget::any(), 5));

    struct Case {
        EventTarget target;
        std::optional<std::string> from;
        std::size_t reached;
    };
    const Case cases[] = {
        {EventTarget::any(), k_service, 3},            // a, b, d; not the stranger c
        {EventTarget::any(), k_stranger, 1},           // c alone
        {EventTarget::any(), std::nullopt, 4},         // the host's own: everyone
        {EventTarget::to("main"), k_service, 2},       // a (no filter) and b
        {EventTarget::to("side"), k_service, 2},       // a and d
        {EventTarget::to("nobody"), std::nullopt, 2},  // a and c, unfiltered
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> from;
        if (c.from) from = *c.from;
        EXPECT_EQ(hub.emit("ping", 1, c.target, from), c.reached)
            << (c.target.label ? *c.target.label : "any") << " from " << (c.from ? *c.from : "host");
    }
}

TEST(EventHubDelivery, HeldPollGetsItemsInOrder) {
    EventHub hub;
    const auto a = doc('a');
    auto first = hub.listen(a, k_service, "one", EventTarget::any(), 7);
    ASSERT_TRUE(first);
    ASSERT_TRUE(hub.listen(a, k_service, "two", EventTarget::any(), 8));

    Poll poll;
    hub.poll(a, k_service, true, poll.reply());
    EXPECT_FALSE(poll.answer) << "nothing is queued, so the poll is held";
    EXPECT_EQ(hub.held_polls(), 1u);

    hub.emit("one", json{{"n", 1}}, EventTarget::any(), k_service);
    ASSERT_TRUE(poll.answer);
    EXPECT_EQ((*poll.answer)["next"], "poll");
    ASSERT_EQ((*poll.answer)["items"].size(), 1u);
    const auto& item = (*poll.answer)["items"][0];
    EXPECT_EQ(item, (json{{"kind", "event"},
                          {"event", "one"},
                          {"listener", *first},
                          {"handler", 7},
                          {"payload", {{"n", 1}}}}));

    // Queued while no poll is out: all of it, in order, on the next poll.
    hub.emit("two", 1, EventTarget::any(), std::nullopt);
    hub.emit("one", 2, EventTarget::any(), std::nullopt);
    ASSERT_TRUE(hub.callback(a, 9, "clicked"));
    hub.emit("two", 3, EventTarget::any(), std::nullopt);
    Poll next;
    hub.poll(a, k_service, true, next.reply());
    ASSERT_TRUE(next.answer);
    const auto& items = (*next.answer)["items"];
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]["payload"], 1);
    EXPECT_EQ(items[1]["payload"], 2);
    EXPECT_EQ(items[2], (json{{"kind", "callback"}, {"handler", 9}, {"payload", "clicked"}}));
    EXPECT_EQ(items[3]["payload"], 3);
}

TEST(EventHubDelivery, PollsThatAreNotHeld) {
    EventHub hub;
    const auto a = doc('a');
    ASSERT_TRUE(hub.listen(a, k_service, "x", EventTarget::any(), 1));

    struct Case {
        const char* what;
        DocumentRef document;
        std::string origin;
        bool can_hold;
        std::string next;
    };
    const Case cases[] = {
        {"unknown document", doc('z'), k_service, true, "stop"},
        {"another origin for a known document", a, k_stranger, true, "stop"},
        {"a transport that cannot hold", a, k_service, false, "wait"},
    };
    for (const auto& c : cases) {
        Poll poll;
        hub.poll(c.document, c.origin, c.can_hold, poll.reply());
        ASSERT_TRUE(poll.answer) << c.what;
        EXPECT_EQ((*poll.answer)["next"], c.next) << c.what;
        EXPECT_TRUE((*poll.answer)["items"].empty()) << c.what;
    }
    EXPECT_EQ(hub.held_polls(), 0u);
}

TEST(EventHubDelivery, ANewerPollAndTheClockAnswerTheHeldOne) {
    EventHub hub;
    std::int64_t now = 1000;
    hub.set_clock([&now] { return now; });
    const auto a = doc('a');
    ASSERT_TRUE(hub.listen(a, k_service, "x", EventTarget::any(), 1));

    Poll older, newer;
    hub.poll(a, k_service, true, older.reply());
    hub.poll(a, k_service, true, newer.reply());
    ASSERT_TRUE(older.answer);
    EXPECT_EQ((*older.answer)["next"], "poll");
    EXPECT_FALSE(newer.answer);

    hub.expire_polls(now + shell::k_poll_hold_ms - 1);
    EXPECT_FALSE(newer.answer);
    hub.expire_polls(now + shell::k_poll_hold_ms);
    ASSERT_TRUE(newer.answer);
    EXPECT_EQ((*newer.answer)["next"], "poll");
}

TEST(EventHubLifecycle, DroppedDocumentsHearNothingMore) {
    EventHub hub;
    const auto a = doc('a'), b = doc('b'), other = doc('a', "side");
    for (const auto& d : {a, b, other}) ASSERT_TRUE(hub.listen(d, k_service, "x", EventTarget::any(), 1));
    Poll held;
    hub.poll(a, k_service, true, held.reply());

    hub.drop_webview("main");
    ASSERT_TRUE(held.answer);
    EXPECT_EQ((*held.answer)["next"], "stop");
    EXPECT_FALSE(hub.knows(a));
    EXPECT_FALSE(hub.knows(b));
    EXPECT_EQ(hub.emit("x", 1, EventTarget::any(), std::nullopt), 1u);  // only the other web view's
    EXPECT_FALSE(hub.callback(a, 1, 1));

    // A poll of the dropped document is told to stop, with nothing in it.
    Poll late;
    hub.poll(a, k_service, true, late.reply());
    ASSERT_TRUE(late.answer);
    EXPECT_EQ((*late.answer)["next"], "stop");
}

TEST(EventHubLimits, ListenersQueueAndDocuments) {
    EventHub hub;
    const auto a = doc('a');
    for (std::size_t i = 0; i < shell::k_max_listeners_per_document; ++i)
        ASSERT_TRUE(hub.listen(a, k_service, "x", EventTarget::any(), 1));
    auto over = hub.listen(a, k_service, "x", EventTarget::any(), 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, ErrorCode::TooLarge);

    // A full queue counts what it cannot keep; what it keeps stays in order.
    EventHub queue_hub;
    ASSERT_TRUE(queue_hub.listen(a, k_service, "x", EventTarget::any(), 1));
    for (std::size_t i = 0; i < shell::k_max_queued_per_document + 5; ++i)
        queue_hub.emit("x", i, EventTarget::any(), std::nullopt);
    Poll poll;
    queue_hub.poll(a, k_service, true, poll.reply());
    ASSERT_TRUE(poll.answer);
    EXPECT_EQ((*poll.answer)["items"].size(), shell::k_max_queued_per_document);
    EXPECT_EQ((*poll.answer)["items"].back()["payload"], shell::k_max_queued_per_document - 1);
    EXPECT_EQ((*poll.answer)["lost"], 5);

    // One document too many pushes out the least recently active one.
    EventHub documents;
    for (std::size_t i = 0; i < shell::k_max_documents_per_webview; ++i) {
        // `a` is made second, so it is the 64th document, not the oldest one.
        if (i == 1) {
            ASSERT_TRUE(documents.listen(a, k_service, "x", EventTarget::any(), 1));
            continue;
        }
        ASSERT_TRUE(documents.listen(numbered(i), k_service, "x", EventTarget::any(), 1));
    }
    // Touching document 0 makes `a` the least recently active one.
    Poll touch;
    documents.poll(numbered(0), k_service, false, touch.reply());
    ASSERT_TRUE(documents.listen(doc('f'), k_service, "x", EventTarget::any(), 1));
    EXPECT_FALSE(documents.knows(a));
    EXPECT_TRUE(documents.knows(numbered(0)));
    EXPECT_TRUE(documents.knows(doc('f')));
}

TEST(EventHubOrigins, ADocumentKeepsItsFirstOrigin) {
    EventHub hub;
    const auto a = doc('a');
    ASSERT_TRUE(hub.listen(a, k_service, "x", EventTarget::any(), 1));
    auto moved = hub.listen(a, k_stranger, "x", EventTarget::any(), 1);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, ErrorCode::NotAllowed);
    EXPECT_EQ(hub.listener_count(a), 1u);
}

// The whole path through the bridge: a document's poll is held, a call of
// another document of the page emits, and the poll answers with the event.
class EventBridge : public ::testing::Test {
protected:
    void SetUp() override { m_app.state()->bridge_key = std::string(64, 'a'); }

    // Sends one command as the page script does; the reply lands in `out`.
    void send(std::string_view command, const json& args, const std::string& document,
              std::optional<shell::BridgeResponse>& out, bool& answered) {
        std::string uri = "mirodel-ipc://localhost/";
        for (char c : command) {
            if (c == ':')
                uri += "%3A";
            else if (c == '|')
                uri += "%7C";
            else
                uri += c;
        }
        std::string body = args.dump();
        std::string origin = test_support::service_page();
        origin.pop_back();
        const std::string key = m_app.state()->bridge_key;
        const shell::BridgeRequest request{
            .uri = uri, .origin = origin, .key = key, .body = body, .document = document};
        answered = false;
        shell::bridge::handle_request(m_app, {"main", "main"}, request,
                                      [&out, &answered](std::optional<shell::BridgeResponse> response) {
                                          out = std::move(response);
                                          answered = true;
                                      });
    }

    shell::AppHandle m_app = test_support::make_app();
};

TEST_F(EventBridge, APollIsHeldUntilAnEventArrives) {
    const std::string listener(32, '1'), sender(32, '2');
    std::optional<shell::BridgeResponse> response;
    bool answered = false;

    send("plugin:event|listen", {{"event", "booking:saved"}, {"handler", 4}}, listener, response, answered);
    ASSERT_TRUE(answered && response);
    ASSERT_EQ(response->status, 200) << response->body;
    auto listener_id = json::parse(response->body);
    ASSERT_TRUE(listener_id.is_number_unsigned());

    std::optional<shell::BridgeResponse> poll;
    bool poll_answered = false;
    send("plugin:channel|fetch", json::object(), listener, poll, poll_answered);
    EXPECT_FALSE(poll_answered);

    send("plugin:event|emit", {{"event", "booking:saved"}, {"payload", {{"id", 12}}}}, sender, response,
         answered);
    ASSERT_TRUE(answered && response);
    EXPECT_EQ(response->status, 200);

    ASSERT_TRUE(poll_answered && poll);
    EXPECT_EQ(poll->status, 200);
    auto delivered = json::parse(poll->body);
    ASSERT_EQ(delivered["items"].size(), 1u);
    EXPECT_EQ(delivered["items"][0]["listener"], listener_id);
    EXPECT_EQ(delivered["items"][0]["handler"], 4);
    EXPECT_EQ(delivered["items"][0]["payload"], (json{{"id", 12}}));
    bool allows_origin = false;
    for (const auto& [name, value] : poll->headers) allows_origin |= name == "Access-Control-Allow-Origin";
    EXPECT_TRUE(allows_origin) << "a later answer needs the CORS header like any other";

    // After the main frame moves on, the old document hears nothing.
    shell::forget_documents(*m_app.state(), "main");
    EXPECT_EQ(m_app.state()->events->emit("booking:saved", 1, EventTarget::any(), std::nullopt), 0u);
}

TEST_F(EventBridge, BadArgumentsNameTheArgument) {
    const std::string document(32, '1');
    struct Case {
        std::string command;
        json args;
        std::string text;
    };
    const Case cases[] = {
        {"plugin:event|listen", {{"handler", 1}}, "Command listen needs the argument event, a string"},
        {"plugin:event|listen",
         {{"event", 5}, {"handler", 1}},
         "Command listen needs the argument event, a string"},
        {"plugin:event|listen",
         {{"event", "bad name"}, {"handler", 1}},
         "the event name may hold only ASCII letters, digits and the characters - / : _"},
        {"plugin:event|listen",
         {{"event", "x"}},
         "Command listen needs the argument handler, a whole number from 0 to 4294967295"},
        {"plugin:event|listen",
         {{"event", "x"}, {"handler", 4294967296.0}},
         "Command listen needs the argument handler, a whole number from 0 to 4294967295"},
        {"plugin:event|listen",
         {{"event", "x"}, {"handler", 1}, {"target", 3}},
         "Command listen needs the argument target, a string or null"},
        {"plugin:event|unlisten", {{"event", "x"}, {"id", 99}}, "listener 99 for `x` not found"},
        {"plugin:event|emit_to", {{"event", "x"}}, "Command emit_to needs the argument target, a string"},
        {"plugin:event|emit_to",
         {{"event", "x"}, {"target", ""}},
         "Command emit_to needs the argument target, a label that is not empty"},
    };
    for (const auto& c : cases) {
        std::optional<shell::BridgeResponse> response;
        bool answered = false;
        send(c.command, c.args, document, response, answered);
        ASSERT_TRUE(answered && response) << c.command;
        EXPECT_NE(response->status, 200) << c.command << " " << c.args.dump();
        EXPECT_EQ(json::parse(response->body), c.text) << c.command << " " << c.args.dump();
    }
}

}  // namespace
