#pragma once

// The Linux backend (GTK 3 + WebKitGTK), and the pieces its files share.

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/backend.h"
#include "shell/result.h"

namespace shell::gtk {

class GtkBackend final : public Backend {
public:
    Result<void> run_event_loop(std::function<void()> on_ready) override;
    void quit_event_loop() override;
    std::optional<WindowBuildError> build_window(WindowPlan plan, std::shared_ptr<WindowHost> host) override;
    Result<void> random_bytes(std::span<std::uint8_t> out) override;
    Result<Image> decode_image(std::span<const std::uint8_t> encoded, std::size_t max_rgba_bytes) override;
    Result<void> popup_menu(std::string_view window, const MenuView& menu, std::optional<LogicalPosition> at,
                            MenuActivation on_activate) override;
    Result<void> set_window_menu(std::string_view window, const std::optional<MenuView>& menu,
                                 MenuActivation on_activate) override;

    Result<WindowState> window_state(std::string_view label) override;
    Result<PhysicalRect> webview_bounds(std::string_view label) override;
    Result<void> toggle_maximize(std::string_view label) override;
    void print(std::string_view label, std::function<void(Result<void>)> shown) override;
    Result<bool> toggle_devtools(std::string_view label) override;
    Result<std::vector<MonitorInfo>> monitors() override;
    Result<PhysicalPosition> cursor_position() override;
    Result<Theme> theme() override;
    Result<std::string> folder(Folder which, std::string_view identifier) override;
    void start_timer(int interval_ms, std::function<void()> tick) override;
};

// Answers the window queries for `window` under `label`, and tells the view's
// host when the window changes or the main frame commits a new document.
void track_window(const std::string& label, GtkWindow* window, WebKitWebView* view);

// The process's one web context: the browsing profile named `profile_name`,
// the TLS trust of the service certificate and the bridge scheme. Made on
// first use.
Result<WebKitWebContext*> web_context(const std::string& profile_name);

// The engine settings that every web view of the process shares: see
// web_context_gtk.cpp.
void apply_view_policy(WebKitWebView* view);

// Loads GIO's TLS backend on a thread of its own, when this process will
// need it for the service certificate. Call after prepare_engine_environment().
void start_loading_tls_backend();

// Lets go of the web context once the loop has ended, and waits a moment
// for the engine's processes to write the profile and end.
void release_web_context();

// Carries bridge requests of every web view of `context` to the view's host.
void register_bridge_scheme(WebKitWebContext* context);

// The core's side of the window that holds `view`; set once per view.
void set_view_host(WebKitWebView* view, std::shared_ptr<WindowHost> host);
WindowHost* view_host(WebKitWebView* view);

// Keeps on `window` what its menus need: its label, the vertical box that
// holds the web view (a menu bar goes above it) and the view itself.
void set_window_parts(GtkWindow* window, std::string_view label, GtkBox* box, WebKitWebView* view);

// Refuses every new-window request of `view` in the engine and reports each
// to the view's host on the main loop; also reports same-window navigations
// to mailto: and tel: URLs, which the view does not follow.
void connect_new_window_requests(WebKitWebView* view);

}  // namespace shell::gtk
