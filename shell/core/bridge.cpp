#include "bridge.h"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "backend.h"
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
    if (!uri.starts_with(k_scheme)) return std::nullopt;
    uri.remove_prefix(k_scheme.size());
    if (!uri.starts_with(k_authority)) return std::nullopt;
    uri.remove_prefix(k_authority.size());
    // One segment and nothing after it: no query, no fragment.
    if (uri.empty() || uri.find_first_of("/?#") != std::string_view::npos) return std::nullopt;
    return percent_decode(uri);
}

Response answer(std::optional<std::string_view> origin, int status, const json& value) {
    Response response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "application/json");
    // Echo the page's origin so that the page may read the answer. A request
    // without an Origin header could not read it anyway.
    if (origin) response.headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
    response.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return response;
}

Response refuse(std::optional<std::string_view> origin, std::string text) {
    return answer(origin, 400, json(std::move(text)));
}

}  // namespace

Result<std::string> generate_key() {
    std::array<std::uint8_t, k_key_bytes> bytes{};
    if (auto filled = backend::random_bytes(bytes); !filled) return fail(std::move(filled).error());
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

std::optional<Response> handle_request(const AppHandle& app, const Request& request) {
    const std::string& run_key = app.state()->bridge_key;
    // 1. The key comes first: a request without this run's key is dropped,
    // and the line says so without showing either key.
    if (run_key.empty() || !request.key || !keys_equal(*request.key, run_key)) {
        std::fputs("bridge: a request's key did not match this run's key; the request was dropped\n", stderr);
        std::fflush(stderr);
        return std::nullopt;
    }

    // 2. The page address is the Origin header, which the engine sets per
    // frame; a sandboxed frame sends "null", which is no URL.
    if (!request.origin) return refuse(std::nullopt, "missing Origin header");
    auto page_address = url::parse(*request.origin);
    if (!page_address) return refuse(request.origin, "Origin header is not a valid URL");

    auto command = command_from_uri(request.uri);
    if (!command) return refuse(request.origin, "the request names no command");

    // An empty body stands for no arguments.
    json args = request.body.empty() ? json::object() : json::parse(request.body, nullptr, false);
    if (args.is_discarded()) return refuse(request.origin, "the request body is not valid JSON");
    if (!args.is_object()) return refuse(request.origin, "the arguments must be a JSON object");

    Invocation invocation{*command, request.window_label, request.webview_label, *page_address, args};
    // Authorisation and dispatch are the router's.
    auto outcome = CommandRouter(app).invoke(invocation);
    return answer(request.origin, outcome.ok ? 200 : 400, outcome.value);
}

std::string page_script(std::string_view key) {
    std::string script(k_page_script_template);
    auto fill = [&script](std::string_view placeholder, std::string_view value) {
        for (auto at = script.find(placeholder); at != std::string::npos;
             at = script.find(placeholder, at + value.size()))
            script.replace(at, placeholder.size(), value);
    };
    fill("@BRIDGE_KEY@", key);
    fill("@BRIDGE_SCHEME@", k_scheme);
    fill("@BRIDGE_KEY_HEADER@", k_key_header);
    return script;
}

}  // namespace shell::bridge
