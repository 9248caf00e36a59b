// New-window requests: the engine never gets a new web view from us. A
// request whose URL parses goes to the window's new-window handler, called
// later on the main loop, because the page's window.open is still waiting
// while the engine's callback runs.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "gtk_backend.h"
#include "shell/url.h"

namespace shell::gtk {

namespace {

using Handler = std::shared_ptr<const NewWindowHandler>;

struct PendingRequest {
    Handler handler;
    url::Url url;
};

// The handler's answer is not used: whatever it says, no window opens here.
void queue_for_handler(const Handler& handler, std::string_view uri) {
    if (!*handler) return;
    auto parsed = url::parse(uri);
    if (!parsed) return;  // an unparsable URL (window.open('') sends "") is refused unseen
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<PendingRequest*>(data);
            (*pending->handler)(pending->url, NewWindowFeatures{});
            return G_SOURCE_REMOVE;
        },
        new PendingRequest{handler, std::move(*parsed)},
        [](gpointer data) { delete static_cast<PendingRequest*>(data); });
}

std::string_view action_uri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? std::string_view(uri) : std::string_view();
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    queue_for_handler(*static_cast<Handler*>(data), action_uri(action));
    return nullptr;  // refused: no web view, no window
}

bool is_mail_or_telephone(std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(uri.substr(0, colon));
    for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    return scheme == "mailto" || scheme == "tel";
}

// A link clicked with the middle button, or with Ctrl or Shift held, asks for
// a new window, as it does in a browser; the engine would follow it in place.
bool asks_for_new_window(WebKitNavigationAction* action) {
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
    return webkit_navigation_action_get_mouse_button(action) == 2 ||
           (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

// A same-window link to mailto: or tel: would navigate the page to an error
// page, and a modified click would navigate it away: the view ignores both
// and the handler gets the URL instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string_view uri = action_uri(action);
    if (!is_mail_or_telephone(uri) && !asks_for_new_window(action)) return FALSE;  // the engine decides
    webkit_policy_decision_ignore(decision);
    queue_for_handler(*static_cast<Handler*>(data), uri);
    return TRUE;
}

}  // namespace

void connect_new_window_requests(WebKitWebView* view, std::shared_ptr<const NewWindowHandler> handler) {
    auto destroy = [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); };
    g_signal_connect_data(view, "create", G_CALLBACK(on_create), new Handler(handler), destroy,
                          GConnectFlags{});
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new Handler(handler), destroy,
                          GConnectFlags{});
}

}  // namespace shell::gtk
