#pragma once

// A module whose commands all need the window or the platform, which this
// shell does not carry out yet: it knows its commands, so the answers tell
// "not available" apart from "not found", and runs none of them.

#include "modules/command_module.h"

namespace shell {

class DeclaredModule final : public CommandModule {
public:
    using CommandModule::CommandModule;
    Result<nlohmann::json> run(const CommandCall& call) const override { return not_available(call.command()); }
};

}  // namespace shell
