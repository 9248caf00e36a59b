/*
 * Answers `close` by reading the id, finding the calling document and asking the application's
 * resource table to close that id for that document; a failure at any step is returned, and
 * success answers null.
 */
#include "modules/resources_module.h"

#include "documents.h"
#include "modules/arguments.h"
#include "resources.h"
#include "shell/module_commands.h"

namespace shell {

ResourcesModule::ResourcesModule() : CommandModule("resources", modules::k_resources_commands) {}

Result<nlohmann::json> ResourcesModule::run(const CommandCall& call) const {
    if (call.command() != "close") return not_available(call.command());
    SHELL_TRY_ASSIGN(auto id, args::integer(call, "id"));
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    SHELL_TRY(call.app.state()->resources->close(document, id));
    return nlohmann::json();
}

}  // namespace shell
