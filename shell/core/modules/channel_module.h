#pragma once

// The bridge's own channel: `fetch` is the page script's poll for what the
// host has queued for its document (events.h), answered now or held. A poll
// of a local page makes its document known to the hub; a poll of any other
// page is told to stop unless its document is known already.

#include "modules/command_module.h"

namespace shell {

class ChannelModule final : public CommandModule {
public:
    ChannelModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

}  // namespace shell
