#pragma once

// The page-to-host command bridge, as every backend carries it: the run's key,
// the decoding of one request into one CommandRequest, and the one place where
// an outcome becomes what the page sees (status, JSON value, refusal texts).
// The transport itself is described beside BridgeRequest (shell/backend.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/backend.h"
#include "shell/command.h"
#include "shell/result.h"

namespace shell::bridge {

// Bytes of key material drawn from the OS CSPRNG for each run.
inline constexpr std::size_t k_key_bytes = 32;

// A fresh key for this run: k_key_bytes from the backend's CSPRNG, in
// lower-case hex.
Result<std::string> generate_key(Backend& backend);

// Equal when both have the same length and bytes; the time taken does not
// depend on where they differ.
bool keys_equal(std::string_view a, std::string_view b);

// The web view a request came from.
struct Labels {
    std::string_view window;
    std::string_view webview;
};

// What the page gets for one call: its HTTP status and its JSON value (the
// command's result, or the error value).
struct PageAnswer {
    int status = 200;
    nlohmann::json value;
};

// The status and the error value that the page gets for a failed call; the
// one place where an error code becomes them.
PageAnswer page_error(const Error& error, const CommandRequest& request);
PageAnswer page_error(const Error& error, std::string_view command_name);

// Checks and runs one decoded call, and words its outcome for the page.
PageAnswer answer_call(const AppHandle& app, const CommandRequest& request);

// Authorises and dispatches one request. Returns nothing when the request must
// be dropped (a key that is not the run's): the backend then sends no answer
// and finishes the request with a bare network error.
// `later`, when given, lets a command answer after this returns (see
// LaterAnswer); the returned response is then not to be sent.
std::optional<BridgeResponse> handle_request(const AppHandle& app, Labels labels,
                                             const BridgeRequest& request, LaterAnswer* later = nullptr);

// The same, answering through `reply`, now or later (a held event poll).
void handle_request(const AppHandle& app, Labels labels, const BridgeRequest& request,
                    WindowHost::BridgeReply reply);

// The bridge page script with this run's key and the scheme filled in.
std::string page_script(std::string_view key);

}  // namespace shell::bridge
