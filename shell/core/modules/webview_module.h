#pragma once

// The webview module: printing, the inspector, and the web views' list and
// rectangles. A window holds one web view, which shares its label.

#include "modules/command_module.h"

namespace shell {

class WebviewModule final : public CommandModule {
public:
    WebviewModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

}  // namespace shell
