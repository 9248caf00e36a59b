#pragma once

// The Windows backend (Win32 + WebView2).

#include <memory>
#include <optional>

#include "shell/backend.h"
#include "shell/result.h"

namespace shell::win32 {

class Win32Backend final : public Backend {
public:
    Result<void> run_event_loop(std::function<void()> on_ready) override;
    void quit_event_loop() override;
    std::optional<WindowBuildError> build_window(WindowPlan plan, std::shared_ptr<WindowHost> host) override;
    Result<void> random_bytes(std::span<std::uint8_t> out) override;
    std::uint64_t start_timer(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel_timer(std::uint64_t id) override;
    std::string user_language() override;
};

}  // namespace shell::win32
