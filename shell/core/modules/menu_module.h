#pragma once

// The menu module: menus, submenus and items that pages make as resources,
// shown as native context menus and as window menu bars. Activating an item
// sends its id to the page that made the menu.

#include "modules/command_module.h"

namespace shell {

class MenuModule final : public CommandModule {
public:
    MenuModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

// Gives a window that has just been built the application's menu bar, if a
// page has set one.
void show_app_menu(const AppHandle& app, std::string_view window);

}  // namespace shell
