#pragma once

// What a page hears when one of its menu items is activated.

#include <nlohmann/json.hpp>

#include "menu/menu_item.h"
#include "modules/page_objects.h"
#include "shell/app.h"

namespace shell {

// The event's name, as page listeners write it.
inline constexpr std::string_view k_menu_event = "menu:activated";

// {"rid": the item's id, "id": the page's name for it, and for a check item
// "checked": its state after the flip}.
nlohmann::json menu_event_payload(const menu::MenuItem& item);

// Sends the event to the page `owner`.
void send_menu_event(const AppHandle& app, const PageOwner& owner, const menu::MenuItem& item);

}  // namespace shell
