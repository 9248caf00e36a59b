// New-window requests: the engine never gets a new web view from us. Each
// request goes to the view's host, later on the main loop, because the page's
// window.open is still waiting while the engine's callback runs.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "gtk_backend.h"

namespace shell::gtk {

namespace {

// Reports the request to the view's host once the engine's callback has
// returned: the page's window.open is still waiting while it runs.
void queue_for_host(WebKitWebView* view, std::string_view uri) {
    call_host_later(view, [uri = std::string(uri)](WindowHost& host) {
        host.new_window_requested(uri, NewWindowFeatures{});
    });
}

std::string_view action_uri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? std::string_view(uri) : std::string_view();
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    queue_for_host(view, action_uri(action));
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
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string_view uri = action_uri(action);
    if (!is_mail_or_telephone(uri) && !asks_for_new_window(action)) return FALSE;  // the engine decides
    webkit_policy_decision_ignore(decision);
    queue_for_host(view, uri);
    return TRUE;
}

}  // namespace

void connect_new_window_requests(WebKitWebView* view) {
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace shell::gtk
