/*
 * Describes an activated menu item as JSON and passes it to the application's menu hook, together
 * with the page that should hear it. Without a hook, nothing is built or sent.
 */
#include "modules/menu_events.h"

namespace shell {

nlohmann::json menu_event_payload(const menu::MenuItem& item) {
    nlohmann::json payload{{"rid", item.rid}, {"id", item.id}};
    if (item.kind == menu::ItemKind::Check) payload["checked"] = item.checked;
    return payload;
}

void send_menu_event(const AppHandle& app, const PageOwner& owner, const menu::MenuItem& item) {
    auto& objects = page_objects(app);
    if (objects.on_menu_event) objects.on_menu_event(owner, k_menu_event, menu_event_payload(item));
}

}  // namespace shell
