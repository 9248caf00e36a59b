#pragma once

// The resources module: `close` drops one resource of the calling document.

#include "modules/command_module.h"

namespace shell {

class ResourcesModule final : public CommandModule {
public:
    ResourcesModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

}  // namespace shell
