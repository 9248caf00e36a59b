#pragma once

// The app module: the application's name, version and identifier from the
// configuration record, and the shell's own version.

#include "modules/command_module.h"

namespace shell {

class AppModule final : public CommandModule {
public:
    AppModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

}  // namespace shell
