#pragma once

// The path module: lexical operations on file-system paths in the platform's
// own syntax, and the platform's named folders. Nothing here touches the
// file system; resolve reads the process's current folder.

#include "modules/command_module.h"

namespace shell {

class PathModule final : public CommandModule {
public:
    PathModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

}  // namespace shell
