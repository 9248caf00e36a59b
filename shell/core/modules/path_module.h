#pragma once

// The path module: lexical operations on file-system paths in the platform's
// own syntax. Nothing here touches the file system.

#include "modules/command_module.h"

namespace shell {

class PathModule final : public CommandModule {
public:
    PathModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

}  // namespace shell
