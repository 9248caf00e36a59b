#pragma once

// The window module: queries about a window, read from the platform through
// the backend, and the maximise toggle.

#include <optional>
#include <vector>

#include "modules/command_module.h"
#include "shell/window_state.h"

namespace shell {

class WindowModule final : public CommandModule {
public:
    WindowModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

// The monitor that holds most of `window`, or nothing when it is on none.
std::optional<MonitorInfo> monitor_of(const PhysicalRect& window, const std::vector<MonitorInfo>& monitors);

}  // namespace shell
