#include "bridge.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "page_scripts.h"
#include "shell/router.h"
#include "shell/text.h"
#include "shell/url.h"

namespace shell::bridge {

namespace {

using nlohmann::json;

// The request URI the page script builds: the scheme, this authority, then
// the command name percent-encoded as one path segment.
constexpr std::string_view k_authority = "://localhost/";

using text::percent_decode;

// The command name that the request URI carries, or nothing when the URI is
// not one that the page script makes.
std::optional<std::string> command_from_uri(std::string_view uri) {
    if (!uri.starts_with(k_bridge_scheme)) return std::nullopt;
    uri.remove_prefix(k_bridge_scheme.size());
    if (!uri.starts_with(k_authority)) return std::nullopt;
    uri.remove_prefix(k_authority.size());
    // One segment and nothing after it: no query, no fragment.
    if (uri.empty() || uri.find_first_of("/?#") != std::string_view::npos) return std::nullopt;
    return percent_decode(uri);
}

int status_for(ErrorCode code) {
    switch (code) {
    case ErrorCode::NotAllowed:
        return 403;
    case ErrorCode::NotFound:
        return 404;
    case ErrorCode::TooLarge:
        return 413;
    case ErrorCode::NotAvailable:
    case ErrorCode::Unsupported:
        return 501;
    case ErrorCode::InvalidInput:
    case ErrorCode::TooComplex:
    case ErrorCode::MalformedRequest:
    case ErrorCode::BadArgument:
        return 400;
    case ErrorCode::Failed:
        break;
    }
    return 500;
}

BridgeResponse respond(std::optional<std::string_view> origin, const PageAnswer& answer) {
    BridgeResponse response;
    response.status = answer.status;
    response.headers.reserve(2);
    response.headers.emplace_back("Content-Type", "application/json");
    // Echo the page's origin so that the page may read the answer. A request
    // without an Origin header could not read it anyway.
    if (origin) response.headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
    response.body = answer.value.dump(-1, ' ', false, json::error_handler_t::replace);
    return response;
}

// A request that lacks one of the bridge's own parts, answered before any
// command is looked at.
BridgeResponse malformed(std::optional<std::string_view> origin, std::string text) {
    return respond(origin, {status_for(ErrorCode::MalformedRequest), json(std::move(text))});
}

// A page sends the same Origin with every call: the last one parsed is kept,
// so that a run of calls parses it once. Shared, so that a call still running
// keeps its own when a nested one replaces it. Empty when it is no URL.
std::shared_ptr<const url::Url> parse_origin(std::string_view origin) {
    thread_local std::string last_text;
    thread_local std::shared_ptr<const url::Url> last;
    if (!last || origin != last_text) {
        auto parsed = url::parse(origin);
        if (!parsed) return nullptr;
        last = std::make_shared<const url::Url>(std::move(*parsed));
        last_text.assign(origin);
    }
    return last;
}

// The arguments; discarded when the body is not JSON. The page script sends
// "{}" for a command without arguments, which needs no parser.
json parse_args(std::string_view body) {
    if (body.empty() || body == "{}") return json::object();
    return json::parse(body, nullptr, false);
}

}  // namespace

WrongKeyLog::~WrongKeyLog() {
    if (m_timer) m_backend.cancel_timeout(m_timer);
}

void WrongKeyLog::dropped() {
    if (!m_timer) {
        m_written = 0;
        m_suppressed = 0;
        m_timer = m_backend.start_timeout(std::chrono::seconds(1), [this] {
            m_timer = 0;
            end_second();
        });
    }
    if (m_written < k_wrong_key_lines_per_second) {
        ++m_written;
        std::fputs("bridge: a request's key did not match this run's key; the request was dropped\n", stderr);
    } else {
        ++m_suppressed;
        return;
    }
    std::fflush(stderr);
}

void WrongKeyLog::end_second() {
    if (m_suppressed == 0) return;
    std::fprintf(stderr, "bridge: … %ld more requests with a wrong key were dropped\n", m_suppressed);
    std::fflush(stderr);
    m_suppressed = 0;
}

bool nests_deeper_than(std::string_view body, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : body) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

Result<std::string> generate_key(Backend& backend) {
    std::array<std::uint8_t, k_key_bytes> bytes{};
    SHELL_TRY(backend.random_bytes(bytes));
    static constexpr char k_digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        key.push_back(k_digits[byte >> 4]);
        key.push_back(k_digits[byte & 0xF]);
    }
    return key;
}

bool keys_equal(std::string_view a, std::string_view b) {
    // The length of our key is no secret; the bytes are, so every byte is
    // looked at whatever the first difference.
    if (a.size() != b.size()) return false;
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

PageAnswer page_error(const Error& error, std::string_view command_name) {
    // The refusal's text names the whole command; the check leaves it to us,
    // so that a refusal costs no allocation until it is answered.
    if (error.code == ErrorCode::NotAllowed)
        return {status_for(error.code), json(not_allowed_text(command_name))};
    return {status_for(error.code), json(error.message)};
}

PageAnswer page_error(const Error& error, const CommandRequest& request) {
    return page_error(error, request.name);
}

PageAnswer answer_call(const AppHandle& app, const CommandRequest& request) {
    auto outcome = app.state()->router->invoke(app, request);
    if (!outcome) return page_error(outcome.error(), request);
    return {200, std::move(*outcome)};
}

std::optional<BridgeResponse> handle_request(const AppHandle& app, Labels labels,
                                             const BridgeRequest& request, LaterAnswer* later) {
    const std::string& run_key = app.state()->bridge_key;
    // 1. The key comes first: a request without this run's key is dropped,
    // and the line says so without showing either key.
    if (run_key.empty() || !request.key || !keys_equal(*request.key, run_key)) {
        auto& state = *app.state();
        if (!state.wrong_key_log) state.wrong_key_log = std::make_unique<WrongKeyLog>(*state.backend);
        state.wrong_key_log->dropped();
        return std::nullopt;
    }

    // The page script only ever POSTs; anything else is no bridge request.
    if (request.method != "POST") {
        PageAnswer answer{405, json("the bridge accepts only POST requests")};
        auto response = respond(request.origin, answer);
        response.headers.emplace_back("Allow", "POST");
        return response;
    }

    // 2. The page address is the Origin header, which the engine sets per
    // frame; a sandboxed frame sends "null", which is no URL.
    if (!request.origin) return malformed(std::nullopt, "missing Origin header");
    const auto page = parse_origin(*request.origin);
    if (!page) return malformed(request.origin, "Origin header is not a valid URL");

    auto command = command_from_uri(request.uri);
    if (!command) return malformed(request.origin, "the request names no command");

    if (request.body_over_limit || request.body.size() > k_max_body_bytes)
        return respond(request.origin,
                       {status_for(ErrorCode::TooLarge), json(std::string(k_too_large_text))});
    if (nests_deeper_than(request.body, k_max_depth))
        return respond(request.origin,
                       {status_for(ErrorCode::TooComplex),
                        json("the arguments nest deeper than " + std::to_string(k_max_depth) + " levels")});

    // An empty body stands for no arguments.
    const json args = parse_args(request.body);
    if (args.is_discarded()) return malformed(request.origin, "the request body is not valid JSON");
    if (!args.is_object()) return malformed(request.origin, "the arguments must be a JSON object");

    // 3. Decoded once; the check, the router and the module read this record.
    const CommandRequest call{
        .name = *command,
        .parts = split_command_name(*command),
        .window_label = labels.window,
        .webview_label = labels.webview,
        .page = *page,
        .locality = app.state()->router->classify(*page),
        .args = args,
        .document = request.document.value_or(std::string_view()),
        .later = later,
    };
    return respond(request.origin, answer_call(app, call));
}

namespace {

// Hands a command the request's reply, worded like any answer. It holds
// views of the request, which outlives the call; only a command that answers
// later has them copied.
class ReplySlot final : public LaterAnswer {
public:
    ReplySlot(const BridgeRequest& request, WindowHost::BridgeReply reply)
        : m_origin(request.origin), m_uri(request.uri), m_reply(std::move(reply)) {}

    std::function<void(Result<json>)> take() override {
        m_taken = true;
        std::optional<std::string> origin(m_origin);
        // The command's name, for the refusal's text.
        std::string command = command_from_uri(m_uri).value_or(std::string());
        return [origin = std::move(origin), command = std::move(command),
                reply = std::move(m_reply)](Result<json> outcome) {
            PageAnswer answer =
                outcome ? PageAnswer{200, std::move(*outcome)} : page_error(outcome.error(), command);
            reply(respond(origin, answer));
        };
    }
    bool taken() const { return m_taken; }
    WindowHost::BridgeReply& reply() { return m_reply; }

private:
    std::optional<std::string_view> m_origin;
    std::string_view m_uri;
    WindowHost::BridgeReply m_reply;
    bool m_taken = false;
};

}  // namespace

void handle_request(const AppHandle& app, Labels labels, const BridgeRequest& request,
                    WindowHost::BridgeReply reply) {
    ReplySlot slot(request, std::move(reply));
    auto response = handle_request(app, labels, request, &slot);
    if (!slot.taken()) slot.reply()(std::move(response));
}

std::string page_script(std::string_view key) {
    std::string script(k_page_script_template);
    auto fill = [&script](std::string_view placeholder, std::string_view value) {
        for (auto at = script.find(placeholder); at != std::string::npos;
             at = script.find(placeholder, at + value.size()))
            script.replace(at, placeholder.size(), value);
    };
    fill("@BRIDGE_KEY@", key);
    fill("@BRIDGE_SCHEME@", k_bridge_scheme);
    fill("@BRIDGE_KEY_HEADER@", k_bridge_key_header);
    fill("@MAX_BODY_BYTES@", std::to_string(k_max_body_bytes));
    fill("@TOO_LARGE_TEXT@", k_too_large_text);
    fill("@BRIDGE_DOCUMENT_HEADER@", k_bridge_document_header);
    return script;
}

}  // namespace shell::bridge
