#include "modules/channel_module.h"

#include "documents.h"
#include "events.h"
#include "shell/module_commands.h"

namespace shell {

ChannelModule::ChannelModule() : CommandModule(k_channel_module, modules::k_channel_commands) {}

Result<nlohmann::json> ChannelModule::run(const CommandCall& call) const {
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    std::string origin = call.request.page.origin();
    auto& hub = *call.app.state()->events;
    // A page of the application's own may be sent callbacks before it has a
    // listener (a menu's handlers), so its poll makes its document known.
    // Other pages have nothing that could reach them.
    if (call.request.locality == PageLocality::Local) (void)hub.attach(document, origin);
    if (call.request.later) {
        auto answer = call.request.later->take();
        hub.poll(document, origin, true, [answer](nlohmann::json value) { answer(std::move(value)); });
        return nlohmann::json();
    }
    // A transport that cannot hold the request gets what is queued now.
    nlohmann::json now;
    hub.poll(document, origin, false, [&now](nlohmann::json value) { now = std::move(value); });
    return now;
}

}  // namespace shell
