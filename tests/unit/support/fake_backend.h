#pragma once

// A backend without a platform: it records the windows the core asks for and
// plays the platform's part on request. Its event loop runs the ready
// callback, then `on_loop` (the test's own steps), then returns, as a real
// loop does once quit_event_loop() has been called.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

    // Timers run only when the test fires them.
    std::uint64_t start_timer(std::chrono::milliseconds delay, std::function<void()> callback) override {
        timers.push_back({++last_timer, delay, std::move(callback)});
        return last_timer;
    }
    void cancel_timer(std::uint64_t id) override {
        std::erase_if(timers, [id](const Timer& timer) { return timer.id == id; });
    }
    std::string user_language() override { return language; }
    // Runs the oldest pending timer; false when there is none.
    bool fire_timer() {
        if (timers.empty()) return false;
        auto timer = std::move(timers.front());
        timers.erase(timers.begin());
        timer.callback();
        return true;
    }

    struct Timer {
        std::uint64_t id;
        std::chrono::milliseconds delay;
        std::function<void()> callback;
    };
    std::vector<Timer> timers;
    std::uint64_t last_timer = 0;
    std::string language;

    std::optional<std::string> loop_error;
    std::optional<std::string> random_error;
    std::optional<shell::WindowBuildError> build_error;
    std::function<void(FakeBackend&)> on_loop;
    std::vector<Built> windows;
    int quits = 0;
    std::uint8_t next_byte = 0;
};

}  // namespace test_support
