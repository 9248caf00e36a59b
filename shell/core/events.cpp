#include "events.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace shell {

using nlohmann::json;

namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

// Does a listener with `filter` hear an event sent to `target`?
bool hears(const EventTarget& filter, const EventTarget& target) {
    return !filter.label || !target.label || *filter.label == *target.label;
}

}  // namespace

Result<void> check_event_name(std::string_view name) {
    if (name.empty()) return fail(ErrorCode::BadArgument, "the event name is empty");
    if (name.size() > k_max_event_name)
        return fail(ErrorCode::BadArgument,
                    "the event name is longer than " + std::to_string(k_max_event_name) + " bytes");
    if (!std::ranges::all_of(name, is_name_char))
        return fail(ErrorCode::BadArgument,
                    "the event name may hold only ASCII letters, digits and the characters - / : _");
    return {};
}

EventHub::~EventHub() = default;

std::int64_t EventHub::now() const {
    if (m_now) return m_now();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Result<EventHub::Document*> EventHub::document_for(const DocumentRef& ref, std::string_view origin) {
    auto found = m_documents.find(ref);
    if (found != m_documents.end()) {
        if (found->second.origin != origin)
            return fail(ErrorCode::NotAllowed, "this document registered from another origin");
        found->second.last_active = ++m_activity;
        return &found->second;
    }
    // A new document; make room among its web view's documents first.
    std::size_t in_webview = 0;
    auto oldest = m_documents.end();
    for (auto at = m_documents.begin(); at != m_documents.end(); ++at) {
        if (at->first.webview != ref.webview) continue;
        ++in_webview;
        if (oldest == m_documents.end() || at->second.last_active < oldest->second.last_active) oldest = at;
    }
    if (in_webview >= k_max_documents_per_webview && oldest != m_documents.end())
        drop_document(DocumentRef(oldest->first));

    Document& made = m_documents[ref];
    made.origin = std::string(origin);
    made.last_active = ++m_activity;
    return &made;
}

Result<ListenerId> EventHub::listen(const DocumentRef& ref, std::string_view origin, std::string_view event,
                                    EventTarget filter, HandlerId handler) {
    SHELL_TRY(check_event_name(event));
    if (filter.label && filter.label->empty())
        return fail(ErrorCode::BadArgument, "the target label is empty");
    auto existing = m_documents.find(ref);
    if (existing != m_documents.end() && existing->second.origin == origin &&
        existing->second.listeners.size() >= k_max_listeners_per_document)
        return fail(ErrorCode::TooLarge, "this page has " + std::to_string(k_max_listeners_per_document) +
                                             " listeners, the most it may; remove some first");
    SHELL_TRY_ASSIGN(Document * document, document_for(ref, origin));
    ListenerId id = ++m_last_listener;
    document->listeners.push_back({id, std::string(event), std::move(filter), handler});
    return id;
}

Result<void> EventHub::unlisten(const DocumentRef& ref, std::string_view event, ListenerId id) {
    auto found = m_documents.find(ref);
    if (found != m_documents.end()) {
        auto& listeners = found->second.listeners;
        auto listener = std::ranges::find_if(
            listeners, [&](const Listener& l) { return l.id == id && l.event == event; });
        if (listener != listeners.end()) {
            listeners.erase(listener);
            return {};
        }
    }
    return fail(ErrorCode::NotFound,
                "listener " + std::to_string(id) + " for `" + std::string(event) + "` not found");
}

std::size_t EventHub::emit(std::string_view event, const json& payload, const EventTarget& target,
                           std::optional<std::string_view> from_origin) {
    std::size_t reached = 0;
    for (auto& [ref, document] : m_documents) {
        if (from_origin && document.origin != *from_origin) continue;
        for (const auto& listener : document.listeners) {
            if (listener.event != event || !hears(listener.filter, target)) continue;
            enqueue(ref, document,
                    json{{"kind", "event"},
                         {"event", event},
                         {"listener", listener.id},
                         {"handler", listener.handler},
                         {"payload", payload}});
            ++reached;
        }
    }
    return reached;
}

Result<void> EventHub::callback(const DocumentRef& ref, HandlerId handler, json payload) {
    auto found = m_documents.find(ref);
    if (found == m_documents.end()) return fail(ErrorCode::NotFound, "the document has gone");
    enqueue(ref, found->second,
            json{{"kind", "callback"}, {"handler", handler}, {"payload", std::move(payload)}});
    return {};
}

Result<void> EventHub::attach(const DocumentRef& ref, std::string_view origin) {
    SHELL_TRY(document_for(ref, origin));
    return {};
}

void EventHub::enqueue(const DocumentRef&, Document& document, json item) {
    if (document.queue.size() >= k_max_queued_per_document) {
        ++document.lost;
    } else {
        document.queue.push_back(std::move(item));
    }
    if (document.held) answer(document, "poll");
}

void EventHub::answer(Document& document, std::string_view next) {
    // Take the reply out first: answering may re-enter the hub.
    PollReply reply = std::move(*document.held);
    document.held.reset();
    json items = json::array();
    for (auto& item : document.queue) items.push_back(std::move(item));
    document.queue.clear();
    json answer{{"items", std::move(items)}, {"lost", document.lost}, {"next", next}};
    document.lost = 0;
    reply(std::move(answer));
}

void EventHub::poll(const DocumentRef& ref, std::string_view origin, bool can_hold, PollReply reply) {
    auto found = m_documents.find(ref);
    if (found == m_documents.end() || found->second.origin != origin) {
        reply(json{{"items", json::array()}, {"lost", 0}, {"next", "stop"}});
        return;
    }
    Document& document = found->second;
    document.last_active = ++m_activity;
    // One poll per document: a newer one replaces the one held before.
    if (document.held) answer(document, "poll");
    document.held = std::move(reply);
    document.held_since = now();
    if (!document.queue.empty() || document.lost > 0) {
        answer(document, "poll");
    } else if (!can_hold) {
        answer(document, "wait");
    }
}

void EventHub::expire_polls(std::int64_t now_ms) {
    for (auto& [ref, document] : m_documents)
        if (document.held && now_ms - document.held_since >= k_poll_hold_ms) answer(document, "poll");
}

void EventHub::drop_document(const DocumentRef& ref) {
    auto found = m_documents.find(ref);
    if (found == m_documents.end()) return;
    std::optional<PollReply> held = std::move(found->second.held);
    m_documents.erase(found);
    if (held) (*held)(json{{"items", json::array()}, {"lost", 0}, {"next", "stop"}});
}

void EventHub::drop_webview(std::string_view webview) {
    std::vector<DocumentRef> gone;
    for (const auto& [ref, document] : m_documents)
        if (ref.webview == webview) gone.push_back(ref);
    for (const auto& ref : gone) drop_document(ref);
}

std::size_t EventHub::listener_count(const DocumentRef& ref) const {
    auto found = m_documents.find(ref);
    return found == m_documents.end() ? 0 : found->second.listeners.size();
}

std::size_t EventHub::held_polls() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(m_documents, [](const auto& entry) { return entry.second.held.has_value(); }));
}

}  // namespace shell
