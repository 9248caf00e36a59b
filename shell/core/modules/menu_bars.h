#pragma once

// The menu bars that pages have put on windows, and the menu and image
// resources that the image and menu modules keep in the resource table.
// Touched only on the UI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "documents.h"
#include "menu/menu_item.h"
#include "resources.h"
#include "shell/app.h"
#include "shell/context.h"

namespace shell {

struct ImageResource final : Resource {
    explicit ImageResource(Image pixels) : image(std::make_shared<const Image>(std::move(pixels))) {}
    std::string_view kind() const override { return "image"; }
    std::shared_ptr<const Image> image;
};

// A menu, submenu or item; the tree itself lives in menu::MenuItem, which
// several menus may share.
struct MenuResource final : Resource {
    explicit MenuResource(std::shared_ptr<menu::MenuItem> node) : item(std::move(node)) {}
    std::string_view kind() const override { return "menu"; }
    std::shared_ptr<menu::MenuItem> item;
};

struct MenuBars {
    // A menu shown as a bar, and the document that made it, which hears its
    // activations.
    struct Bar {
        std::shared_ptr<menu::MenuItem> menu;
        DocumentRef owner;
    };
    std::map<std::string, Bar, std::less<>> by_window;  // bars set for one window
    std::optional<Bar> app_bar;                         // the bar of every other window
    std::uint64_t next_key = 1;                         // keys of menu items, for the backends
    std::weak_ptr<AppState> state;                      // the application they belong to
};

// The application's menu bars, made on first use.
MenuBars& menu_bars(const AppHandle& app);

// Takes away the bars that documents of `webview` made: their menus went
// with the documents.
void forget_menu_bars(AppState& state, std::string_view webview);

}  // namespace shell
