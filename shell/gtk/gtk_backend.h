#pragma once

// Pieces of the GTK backend that its files share.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell::gtk {

// The process's one web context: the browsing profile, the TLS trust of the
// service certificate and the bridge scheme. Made on first use.
Result<WebKitWebContext*> web_context(const AppHandle& app);

// The engine settings that every web view of the process shares: see
// web_context_gtk.cpp.
void apply_view_policy(WebKitWebView* view);

// Loads GIO's TLS backend on a thread of its own, when this process will
// need it for the service certificate. Call after prepare_engine_environment().
void start_loading_tls_backend();

// Lets go of the web context once the loop has ended, and waits a moment
// for the engine's processes to write the profile and end.
void release_web_context();

// Carries bridge requests of every web view of `context` to the core.
void register_bridge_scheme(WebKitWebContext* context, const AppHandle& app);

// The labels the bridge reports for requests of `view`.
struct ViewLabels {
    std::string window;
    std::string webview;
};
void set_view_labels(WebKitWebView* view, ViewLabels labels);
const ViewLabels* view_labels(WebKitWebView* view);

// Refuses every new-window request of `view` in the engine and hands those
// whose URL parses to `handler` on the main loop; also hands over same-window
// navigations to mailto: and tel: URLs, which the view does not follow.
void connect_new_window_requests(WebKitWebView* view, std::shared_ptr<const NewWindowHandler> handler);

}  // namespace shell::gtk
