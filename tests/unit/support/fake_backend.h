#pragma once

// A backend without a platform: it records the windows the core asks for and
// plays the platform's part on request. Its event loop runs the ready
// callback, then `on_loop` (the test's own steps), then returns, as a real
// loop does once quit_event_loop() has been called.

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

    std::optional<std::string> loop_error;
    std::optional<std::string> random_error;
    std::optional<shell::WindowBuildError> build_error;
    std::function<void(FakeBackend&)> on_loop;
    std::vector<Built> windows;
    int quits = 0;
    std::uint8_t next_byte = 0;
};

}  // namespace test_support
