/*
 * Declares the Windows implementation of the shell's Backend interface, covering the event loop,
 * windows, menus, timers and system queries. Callers name a window by its label in each call.
 * Failures mostly come back as a Result, while print hands its Result to a callback.
 */
#pragma once

// The Windows backend (Win32 + WebView2).

#include <memory>
#include <optional>

#include "shell/backend.h"
#include "shell/result.h"

namespace shell::win32 {

// The class has no data members. Its queries look windows up with find_window, and the ticks of
// start_timer sit in a static map, so that state does not belong to an instance.
class Win32Backend final : public Backend {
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
    std::uint64_t start_timeout(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel_timeout(std::uint64_t id) override;
    std::string user_language() override;

    Result<WindowState> window_state(std::string_view label) override;
    Result<PhysicalRect> webview_bounds(std::string_view label) override;
    Result<void> toggle_maximize(std::string_view label) override;
    void print(std::string_view label, std::function<void(Result<void>)> shown) override;
    Result<bool> toggle_devtools(std::string_view label) override;
    Result<std::vector<MonitorInfo>> monitors() override;
    Result<PhysicalPosition> cursor_position() override;
    Result<Theme> theme() override;
    Result<std::string> folder(Folder which, std::string_view identifier) override;
    // Unlike start_timeout, this returns no id, so the caller gets no handle to stop the timer
    // with cancel_timeout.
    void start_timer(int interval_ms, std::function<void()> tick) override;
};

}  // namespace shell::win32
