#pragma once

// The bridge's own channel: `fetch` is the page script's poll for what the
// host has queued for its document (events.h), answered now or held.

#include "modules/command_module.h"

namespace shell {

class ChannelModule final : public CommandModule {
public:
    ChannelModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

}  // namespace shell
