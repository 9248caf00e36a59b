// The bridge's custom URI scheme: each request goes to the core, which
// authorises it before anything else happens; the answer goes back as a JSON
// response.

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "gtk_backend.h"

namespace shell::gtk {

namespace {

struct Body {
    std::string bytes;
    bool over_limit = false;
};

std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
    if (!headers) return std::nullopt;
    const char* value = soup_message_headers_get_one(headers, name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

// Reads the body up to one byte past the bridge's cap, and no further.
Result<Body> read_body(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return Body{};
    Body body;
    char buffer[16 * 1024];
    GError* error = nullptr;
    for (;;) {
        gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
        if (got < 0) {
            std::string text = std::string("the request body cannot be read: ") + error->message;
            g_error_free(error);
            g_object_unref(stream);
            return fail(std::move(text));
        }
        if (got == 0) break;
        body.bytes.append(buffer, static_cast<std::size_t>(got));
        if (body.bytes.size() > k_bridge_max_body_bytes) {
            body.over_limit = true;
            break;
        }
    }
    g_object_unref(stream);
    return body;
}

void finish(WebKitURISchemeRequest* request, const BridgeResponse& response) {
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* answer =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    // The content type goes into the headers: the response's own setter is
    // lost once headers are set.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
}

// A dropped request gets no response: the engine fails the page's fetch
// with a network error, and nothing of the host reaches the page.
void drop(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    WindowHost* host = view_host(webkit_uri_scheme_request_get_web_view(request));
    if (!host) {
        drop(request);  // not a view of ours
        return;
    }
    auto body = read_body(request);
    if (!body) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, body.error().message.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }

    static const std::string key_header(k_bridge_key_header);
    static const std::string document_header(k_bridge_document_header);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const BridgeRequest incoming{
        .uri = webkit_uri_scheme_request_get_uri(request),
        .origin = header(headers, "Origin"),
        .key = header(headers, key_header.c_str()),
        .body = body->bytes,
        .document = header(headers, document_header.c_str()),
        .method = method ? std::string_view(method) : std::string_view(),
        .body_over_limit = body->over_limit,
    };
    // The answer may come later (a held event poll): keep the request until then.
    g_object_ref(request);
    host->bridge_request(incoming, [request](std::optional<BridgeResponse> response) {
        if (response) {
            finish(request, *response);
        } else {
            drop(request);
        }
        g_object_unref(request);
    });
}

}  // namespace

void register_bridge_scheme(WebKitWebContext* context) {
    std::string scheme(k_bridge_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, nullptr, nullptr);
    // Without "secure", an https page's fetch would be blocked as mixed content
    // before the request reached us.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
}

}  // namespace shell::gtk
