#include "modules/app_module.h"

#include <string>

#include "shell/module_commands.h"

namespace shell {

AppModule::AppModule() : CommandModule("app", modules::k_app_commands) {}

Result<nlohmann::json> AppModule::run(const CommandCall& call) const {
    const auto& context = call.app.context();
    const auto& record = context.record;
    if (call.command() == "name") return nlohmann::json(record.product_name.value_or(context.identity.display_name));
    if (call.command() == "version") return nlohmann::json(record.version.value_or(context.identity.version.to_string()));
    if (call.command() == "identifier") return nlohmann::json(record.identifier);
    if (call.command() == modules::k_toolkit_version_command) return nlohmann::json(modules::k_toolkit_version);
    // The program is not told how it was packaged, so it has no bundle type.
    if (call.command() == "bundle_type") return nlohmann::json(nullptr);
    if (call.command() == "supports_multiple_windows") return nlohmann::json(true);
    return not_available(call.command());
}

}  // namespace shell
