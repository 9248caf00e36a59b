#pragma once

// A backend without a platform: it records the windows the core asks for and
// plays the platform's part on request. Its event loop runs the ready
// callback, then `on_loop` (the test's own steps), then returns, as a real
// loop does once quit_event_loop() has been called.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"

namespace test_support {

class FakeBackend final : public shell::Backend {
public:
    struct Built {
        shell::WindowPlan plan;
        std::shared_ptr<shell::WindowHost> host;
    };

    shell::Result<void> run_event_loop(std::function<void()> on_ready) override {
        if (loop_error) return shell::fail(*loop_error);
        on_ready();
        if (on_loop) on_loop(*this);
        return {};
    }
    void quit_event_loop() override { ++quits; }

    // The native window `index` is gone: the host hears of it, and lets go of
    // the host as a real window does.
    void destroy(std::size_t index) {
        auto host = std::move(windows.at(index).host);
        host->destroyed();
    }
    std::optional<shell::WindowBuildError> build_window(shell::WindowPlan plan,
                                                        std::shared_ptr<shell::WindowHost> host) override {
        if (build_error) return build_error;
        windows.push_back({std::move(plan), std::move(host)});
        return std::nullopt;
    }
    // Counts up from `next_byte`, so that two keys differ and a test knows them.
    shell::Result<void> random_bytes(std::span<std::uint8_t> out) override {
        if (random_error) return shell::fail(*random_error);
        for (auto& byte : out) byte = next_byte++;
        return {};
    }

    // Answers with `decoded`, after the size check every decoder makes.
    shell::Result<shell::Image> decode_image(std::span<const std::uint8_t> encoded,
                                             std::size_t max_rgba_bytes) override {
        decode_inputs.emplace_back(encoded.begin(), encoded.end());
        if (!decoded) return shell::fail(decoded.error());
        if (std::size_t{decoded->width} * decoded->height * 4 > max_rgba_bytes)
            return shell::fail(shell::ErrorCode::TooLarge, "over the limit");
        return *decoded;
    }
    struct Popup {
        std::string window;
        shell::MenuView menu;
        std::optional<shell::LogicalPosition> at;
        shell::MenuActivation on_activate;
    };
    shell::Result<void> popup_menu(std::string_view window, const shell::MenuView& menu,
                                   std::optional<shell::LogicalPosition> at,
                                   shell::MenuActivation on_activate) override {
        if (menu_error) return shell::fail(*menu_error);
        popups.push_back({std::string(window), menu, at, std::move(on_activate)});
        return {};
    }
    struct Bar {
        std::optional<shell::MenuView> menu;
        shell::MenuActivation on_activate;
    };
    shell::Result<void> set_window_menu(std::string_view window, const std::optional<shell::MenuView>& menu,
                                        shell::MenuActivation on_activate) override {
        if (menu_error) return shell::fail(*menu_error);
        bars[std::string(window)] = {menu, std::move(on_activate)};
        ++bar_updates;
        return {};
    }

    // Timeouts run only when the test fires them.
    std::uint64_t start_timeout(std::chrono::milliseconds delay, std::function<void()> callback) override {
        timeouts.push_back({++last_timeout, delay, std::move(callback)});
        return last_timeout;
    }
    void cancel_timeout(std::uint64_t id) override {
        std::erase_if(timeouts, [id](const Timeout& timer) { return timer.id == id; });
    }
    std::string user_language() override { return language; }
    // Runs the oldest pending timeout; false when there is none.
    bool fire_timeout() {
        if (timeouts.empty()) return false;
        auto timer = std::move(timeouts.front());
        timeouts.erase(timeouts.begin());
        timer.callback();
        return true;
    }

    struct Timeout {
        std::uint64_t id;
        std::chrono::milliseconds delay;
        std::function<void()> callback;
    };
    std::vector<Timeout> timeouts;
    std::uint64_t last_timeout = 0;
    std::string language;

    // The platform's part of the window queries: a window whose label has a
    // state here exists; whatever is left unset answers as a backend without
    // it would (NotAvailable).
    shell::Result<shell::WindowState> window_state(std::string_view label) override {
        auto found = states.find(std::string(label));
        if (found == states.end())
            return shell::fail(shell::ErrorCode::NotFound, "no native window " + std::string(label));
        return found->second;
    }
    shell::Result<shell::PhysicalRect> webview_bounds(std::string_view label) override {
        auto found = states.find(std::string(label));
        if (found == states.end())
            return shell::fail(shell::ErrorCode::NotFound, "no native window " + std::string(label));
        return shell::PhysicalRect{{0, 0}, found->second.inner.size};
    }
    shell::Result<void> toggle_maximize(std::string_view label) override {
        auto found = states.find(std::string(label));
        if (found == states.end())
            return shell::fail(shell::ErrorCode::NotFound, "no native window " + std::string(label));
        found->second.maximized = !found->second.maximized;
        return {};
    }
    void print(std::string_view label, std::function<void(shell::Result<void>)> shown) override {
        printed.emplace_back(label);
        if (print_error) {
            shown(shell::fail(*print_error));
        } else if (hold_print) {
            pending_print = std::move(shown);
        } else {
            shown({});
        }
    }
    shell::Result<bool> toggle_devtools(std::string_view label) override {
        bool& open = devtools_open[std::string(label)];
        open = !open;
        return open;
    }
    shell::Result<std::vector<shell::MonitorInfo>> monitors() override {
        if (!monitor_list) return Backend::monitors();
        return *monitor_list;
    }
    shell::Result<shell::PhysicalPosition> cursor_position() override {
        if (!cursor) return Backend::cursor_position();
        return *cursor;
    }
    shell::Result<shell::Theme> theme() override { return desktop_theme; }
    shell::Result<std::string> folder(shell::Folder which, std::string_view identifier) override {
        auto found = folders.find(which);
        if (found == folders.end()) return Backend::folder(which, identifier);
        return found->second;
    }
    void start_timer(int interval_ms, std::function<void()> tick) override {
        timers.push_back({interval_ms, std::move(tick)});
    }

    std::map<std::string, shell::WindowState> states;
    std::optional<std::vector<shell::MonitorInfo>> monitor_list;
    std::optional<shell::PhysicalPosition> cursor;
    shell::Theme desktop_theme = shell::Theme::Light;
    std::map<shell::Folder, std::string> folders;
    std::vector<std::string> printed;
    std::optional<shell::Error> print_error;
    bool hold_print = false;  // keep the dialog's callback in pending_print
    std::function<void(shell::Result<void>)> pending_print;
    std::map<std::string, bool> devtools_open;
    std::vector<std::pair<int, std::function<void()>>> timers;

    std::optional<std::string> loop_error;
    shell::Result<shell::Image> decoded = shell::fail(shell::ErrorCode::InvalidInput, "not an image");
    std::vector<std::vector<std::uint8_t>> decode_inputs;
    std::optional<shell::Error> menu_error;
    std::vector<Popup> popups;
    std::map<std::string, Bar> bars;  // the window menu of each window that has had one
    int bar_updates = 0;
    std::optional<std::string> random_error;
    std::optional<shell::WindowBuildError> build_error;
    std::function<void(FakeBackend&)> on_loop;
    std::vector<Built> windows;
    int quits = 0;
    std::uint8_t next_byte = 0;
};

}  // namespace test_support
