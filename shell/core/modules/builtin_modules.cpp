/*
 * Builds the list of command modules once and hands the same list out by reference on each call.
 * The list owns its modules, and since it is a static, references to them hold until the program
 * ends.
 */
#include "modules/app_module.h"
#include "modules/channel_module.h"
#include "modules/command_module.h"
#include "modules/declared_module.h"
#include "modules/event_module.h"
#include "modules/path_module.h"
#include "modules/resources_module.h"
#include "modules/webview_module.h"
#include "modules/window_module.h"
#include "shell/module_commands.h"

namespace shell {

namespace {

std::vector<std::unique_ptr<CommandModule>> register_modules() {
    std::vector<std::unique_ptr<CommandModule>> registered;
    // DeclaredModule takes its name and commands here because it inherits the constructor of
    // CommandModule. That base stores only views of both, so they must outlive the list, as a
    // string literal does.
    registered.push_back(std::make_unique<DeclaredModule>("opener", modules::k_opener_commands));
    registered.push_back(std::make_unique<PathModule>());
    registered.push_back(std::make_unique<EventModule>());
    registered.push_back(std::make_unique<WindowModule>());
    registered.push_back(std::make_unique<WebviewModule>());
    registered.push_back(std::make_unique<AppModule>());
    registered.push_back(std::make_unique<ResourcesModule>());
    registered.push_back(std::make_unique<DeclaredModule>("image", modules::k_image_commands));
    registered.push_back(std::make_unique<DeclaredModule>("menu", modules::k_menu_commands));
    registered.push_back(std::make_unique<ChannelModule>());
    return registered;
}

}  // namespace

const std::vector<std::unique_ptr<CommandModule>>& builtin_modules() {
    // A function-local static is initialised once, even if several threads make the first call
    // together.
    static const auto registered = register_modules();
    return registered;
}

}  // namespace shell
