// Downloads: the engine's downloads go through the view's host, which decides
// whether one starts and creates the file it is written into. What the engine
// tells us, and what we take it to mean:
//  - a download that follows a response (an attachment, a type the view
//    cannot show) passed the view's response decision first, whose
//    is_main_frame_main_resource says whether the window's own page loads it;
//  - a download without one (a link's "download" attribute) is the main
//    page's when its address has the main page's origin: a frame of another
//    origin can download only addresses of its own origin this way;
//  - the navigation action that led to it says whether the user asked for it.

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <deque>
#include <string>

#include "gtk_backend.h"
#include "shell/url.h"

namespace shell::gtk {

namespace {

constexpr const char* k_policy_key = "mirodel-download-policy";
constexpr const char* k_download_key = "mirodel-download";
constexpr gint64 k_gesture_window_us = 5 * G_USEC_PER_SEC;

struct Navigation {
    std::string uri;
    bool gesture = false;
    gint64 when = 0;
};

// What a view's recent navigations and download responses were.
struct ViewPolicy {
    std::deque<Navigation> navigations;  // newest first
    std::string response_uri;            // the last response decided to be a download
    bool response_main_frame = false;
    gint64 response_when = 0;
};

// What is known of one download.
struct DownloadState {
    bool from_main_frame = false;
    bool user_gesture = false;
    std::string path;  // the file the core created; empty until decided
    bool failed = false;
    bool cancelled = false;
    std::string reason;
};

ViewPolicy* policy_of(WebKitWebView* view) {
    return static_cast<ViewPolicy*>(g_object_get_data(G_OBJECT(view), k_policy_key));
}

DownloadState* state_of(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), k_download_key));
}

std::string request_uri(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    auto* policy = policy_of(view);
    if (!policy) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        policy->navigations.push_front({request_uri(webkit_navigation_action_get_request(action)),
                                        webkit_navigation_action_is_user_gesture(action) != FALSE,
                                        g_get_monotonic_time()});
        if (policy->navigations.size() > 16) policy->navigations.pop_back();
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
            is_attachment(webkit_response_policy_decision_get_response(response_decision))) {
            policy->response_uri =
                request_uri(webkit_response_policy_decision_get_request(response_decision));
            policy->response_main_frame =
                webkit_response_policy_decision_is_main_frame_main_resource(response_decision) != FALSE;
            policy->response_when = g_get_monotonic_time();
        }
    }
    return FALSE;  // the other handlers, and then the engine, decide
}

// The origin of the address; for a blob: address the origin it carries.
std::optional<std::string> origin_of(std::string_view address) {
    auto url = url::parse(address);
    if (!url) return std::nullopt;
    if (url->scheme() == "blob") {
        auto inner = url::parse(url->pathname());
        if (!inner) return std::nullopt;
        url = std::move(inner);
    }
    if (url->scheme() != "https" && url->scheme() != "http") return std::nullopt;
    return std::string(url->origin());
}

bool had_gesture(const ViewPolicy& policy, const std::string& uri) {
    const gint64 now = g_get_monotonic_time();
    for (const auto& navigation : policy.navigations)
        if (navigation.uri == uri) return navigation.gesture && now - navigation.when < k_gesture_window_us;
    // Redirected: the latest navigation stands for it.
    return !policy.navigations.empty() && policy.navigations.front().gesture &&
           now - policy.navigations.front().when < k_gesture_window_us;
}

std::string download_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder && *folder && g_mkdir_with_parents(folder, 0755) == 0) return folder;
    return g_get_home_dir();
}

void report(WebKitDownload* download) {
    auto* state = state_of(download);
    WebKitWebView* view = webkit_download_get_web_view(download);
    WindowHost* host = view ? view_host(view) : nullptr;
    if (!state || state->path.empty() || !host) return;
    host->download_ended({state->path, !state->failed, state->cancelled, state->reason});
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    auto* state = state_of(download);
    WebKitWebView* view = webkit_download_get_web_view(download);
    WindowHost* host = view ? view_host(view) : nullptr;
    if (!state || !host) {
        webkit_download_cancel(download);
        return TRUE;
    }
    DownloadRequest request{
        .source_uri = request_uri(webkit_download_get_request(download)),
        .suggested_name = suggested ? suggested : "",
        .from_main_frame = state->from_main_frame,
        .user_gesture = state->user_gesture,
        .folder = download_folder(),
    };
    auto decision = host->download_requested(request);
    if (!decision.path) {
        std::fprintf(stderr, "download: %s was refused: %s\n", request.source_uri.c_str(),
                     decision.refusal.c_str());
        std::fflush(stderr);
        webkit_download_cancel(download);
        return TRUE;
    }
    state->path = *decision.path;
    // The file is the empty one just made for this download: the engine
    // writes into it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, state->path.c_str());
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    auto* state = state_of(download);
    if (!state) return;
    state->failed = true;
    state->cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    state->reason = error && error->message ? error->message : "";
}

void on_finished(WebKitDownload* download, gpointer) {
    report(download);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    auto* state = new DownloadState;
    g_object_set_data_full(G_OBJECT(download), k_download_key, state,
                           [](gpointer data) { delete static_cast<DownloadState*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);

    WebKitWebView* view = webkit_download_get_web_view(download);
    ViewPolicy* policy = view ? policy_of(view) : nullptr;
    if (!policy) return;  // no view of ours: decide-destination refuses it
    const std::string uri = request_uri(webkit_download_get_request(download));
    if (!policy->response_uri.empty() &&
        g_get_monotonic_time() - policy->response_when < k_gesture_window_us) {
        state->from_main_frame = policy->response_main_frame;
        policy->response_uri.clear();
    } else {
        const char* page = webkit_web_view_get_uri(view);
        auto page_origin = page ? origin_of(page) : std::nullopt;
        auto download_origin = origin_of(uri);
        state->from_main_frame = page_origin && download_origin && *page_origin == *download_origin;
    }
    state->user_gesture = had_gesture(*policy, uri);
}

}  // namespace

void connect_download_policy(WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(view), k_policy_key, new ViewPolicy,
                           [](gpointer data) { delete static_cast<ViewPolicy*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

void connect_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace shell::gtk
