#pragma once

// Events and callbacks from the host to pages.
//
// Transport: each document that has registered something keeps one bridge
// request open, the channel module's `fetch` (a poll). The host answers it as
// soon as something is queued for that document, or empty after
// k_poll_hold_ms, and the page script sends the next one at once. So delivery
// rides on the same engine-checked request as every command, on both engines:
// the engine sets the request's Origin per frame and ends the request when its
// document goes, so an answer can reach only the document that asked for it.
// (Evaluating script into a frame would need a frame handle that WebKitGTK's
// UI process does not have, and would have to re-check the frame's origin at
// delivery time.)
//
// What reaches whom:
//  - A listener is a (document, event name, target filter, page handler id).
//    The document's origin is fixed by its first registration; a poll whose
//    Origin differs gets nothing, so a document navigated to another origin
//    (which has a new id anyway) can never read the old one's queue.
//  - An event sent by a page reaches listeners whose document has the same
//    origin as the sender. An event sent by the host reaches every listener.
//  - An event has a target: "any" (emit) or a label (emit_to, and the host's
//    own window events, sent to the window's label). A listener without a
//    filter hears the event whatever its target; a listener with the filter L
//    hears events for "any" and for L.
//  - A callback goes to one handler of one document (menus use them).
//  - Each document's queue is delivered in the order things were queued.
//  - forget_documents() drops the documents' listeners, queue and poll; an
//    event sent later reaches none of them.
//
// Everything here runs on the UI thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents.h"
#include "shell/result.h"

namespace shell {

// Event names: 1 to k_max_event_name bytes of ASCII letters, digits and
// "-", "/", ":", "_".
inline constexpr std::size_t k_max_event_name = 128;
// Listeners one document may hold at once.
inline constexpr std::size_t k_max_listeners_per_document = 512;
// Deliveries waiting for one document; past this, later ones are counted as
// lost (the next answer says how many) so that the order of what does arrive
// holds.
inline constexpr std::size_t k_max_queued_per_document = 1024;
// Documents per web view that the hub keeps; a new one beyond this pushes out
// the least recently active (frames that navigated leave theirs behind).
inline constexpr std::size_t k_max_documents_per_webview = 64;
// How long a poll is held when nothing is queued.
inline constexpr int k_poll_hold_ms = 20'000;

// Ok for a valid event name, else BadArgument naming the rule.
Result<void> check_event_name(std::string_view name);

using ListenerId = std::uint64_t;
// The page script's own number for a function it registered; the host only
// hands it back.
using HandlerId = std::uint32_t;

// Where an event is sent: to every listener ("any"), or to one label.
struct EventTarget {
    std::optional<std::string> label;  // nothing: any

    static EventTarget any() { return {}; }
    static EventTarget to(std::string label) { return {std::move(label)}; }
};

// The answer to one poll, as the page script reads it:
//   {"items": [item...], "lost": n, "next": "poll" | "wait" | "stop"}
// where an item is {"kind": "event", "event": name, "listener": id,
// "handler": h, "payload": value} or {"kind": "callback", "handler": h,
// "payload": value}. "next" says what the page script does after it:
// poll again at once, wait a moment first (a poll answered at once because
// the transport cannot hold it), or stop (the document has nothing
// registered).
using PollReply = std::function<void(nlohmann::json answer)>;

class EventHub {
public:
    EventHub() = default;
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;
    ~EventHub();

    // Registers `handler` of `document` for `event`. `origin` is the page's
    // serialised origin; a document keeps the origin of its first
    // registration, and a later one from another origin is NotAllowed.
    Result<ListenerId> listen(const DocumentRef& document, std::string_view origin, std::string_view event,
                              EventTarget filter, HandlerId handler);

    // Removes the document's listener `id` for `event`; NotFound when it has
    // no such listener.
    Result<void> unlisten(const DocumentRef& document, std::string_view event, ListenerId id);

    // Queues `event` for every listener that hears `target`. `from_origin` is
    // the sending page's origin (only same-origin documents hear it), or
    // nothing for the host's own events (every listener hears them). Returns
    // how many listeners it was queued for.
    std::size_t emit(std::string_view event, const nlohmann::json& payload, const EventTarget& target,
                     std::optional<std::string_view> from_origin);

    // Queues a callback to `handler` of `document`. NotFound when the hub
    // does not know the document (it has gone).
    Result<void> callback(const DocumentRef& document, HandlerId handler, nlohmann::json payload);

    // Makes a document known without a listener, so that callbacks can reach
    // it (a menu made by the page registers its document this way).
    Result<void> attach(const DocumentRef& document, std::string_view origin);

    // A poll of `document` from a page of `origin`. Answers at once when
    // something is queued, the document is unknown, the origin differs, or
    // `can_hold` is false; otherwise holds `reply` until something is queued,
    // the document goes, a newer poll of the same document arrives, or
    // expire_polls() finds it older than k_poll_hold_ms.
    void poll(const DocumentRef& document, std::string_view origin, bool can_hold, PollReply reply);

    // Answers the held polls that are older than k_poll_hold_ms at `now_ms`
    // (a steady clock, in milliseconds). The backend's timer calls it.
    void expire_polls(std::int64_t now_ms);
    void expire_polls_now() { expire_polls(now()); }
    void set_clock(std::function<std::int64_t()> now_ms) { m_now = std::move(now_ms); }

    // Drops documents with everything they hold; a held poll is answered
    // "stop" (the engine has usually ended the request already).
    void drop_document(const DocumentRef& document);
    void drop_webview(std::string_view webview);

    bool knows(const DocumentRef& document) const { return m_documents.contains(document); }
    std::size_t listener_count(const DocumentRef& document) const;
    std::size_t held_polls() const;

private:
    struct Listener {
        ListenerId id = 0;
        std::string event;
        EventTarget filter;
        HandlerId handler = 0;
    };
    struct Document {
        std::string origin;
        std::vector<Listener> listeners;
        std::deque<nlohmann::json> queue;
        std::size_t lost = 0;
        std::optional<PollReply> held;
        std::int64_t held_since = 0;
        std::uint64_t last_active = 0;
    };

    Result<Document*> document_for(const DocumentRef& ref, std::string_view origin);
    void enqueue(const DocumentRef& ref, Document& document, nlohmann::json item);
    void answer(Document& document, std::string_view next);
    std::int64_t now() const;

    std::map<DocumentRef, Document> m_documents;
    ListenerId m_last_listener = 0;
    std::uint64_t m_activity = 0;
    std::function<std::int64_t()> m_now;
};

}  // namespace shell
