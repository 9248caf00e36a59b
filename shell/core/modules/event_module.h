#pragma once

// The event module: pages listen for named events and send them, to every
// listener of their origin or to one label (events.h has the rules).

#include "modules/command_module.h"

namespace shell {

class EventModule final : public CommandModule {
public:
    EventModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

}  // namespace shell
