#pragma once

// The page-to-host command bridge, as every backend carries it.
//
// The page script (shell/page/bridge.js) sends each command as a fetch POST to
//   <k_scheme>://localhost/<command, percent-encoded>
// with the run's key in the header k_key_header and the arguments as a JSON
// object in the body. The engine adds the "Origin" header itself. The backend
// hands the request to handle_request() and answers with what it returns.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/result.h"

namespace shell::bridge {

inline constexpr std::string_view k_scheme = "mirodel-ipc";
inline constexpr std::string_view k_key_header = "Mirodel-Bridge-Key";

// Bytes of key material drawn from the OS CSPRNG for each run.
inline constexpr std::size_t k_key_bytes = 32;

struct Request {
    std::string_view uri;                  // the whole request URI
    std::optional<std::string_view> origin;  // the "Origin" header, if the engine sent one
    std::optional<std::string_view> key;     // the k_key_header header, if any
    std::string_view body;                 // the request body, raw bytes
    std::string_view window_label;         // of the window holding the requesting web view
    std::string_view webview_label;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
    std::string body;
};

// A fresh key for this run: k_key_bytes from the OS CSPRNG, in lower-case hex.
Result<std::string> generate_key();

// Equal when both have the same length and bytes; the time taken does not
// depend on where they differ.
bool keys_equal(std::string_view a, std::string_view b);

// Authorises and dispatches one request. Returns nothing when the request must
// be dropped (a key that is not the run's): the backend then sends no answer
// and finishes the request with a bare network error.
std::optional<Response> handle_request(const AppHandle& app, const Request& request);

// The bridge page script with this run's key and the scheme filled in.
std::string page_script(std::string_view key);

}  // namespace shell::bridge
