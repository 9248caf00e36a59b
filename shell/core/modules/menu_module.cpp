#include "modules/menu_module.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "menu/accelerator.h"
#include "modules/arguments.h"
#include "modules/image_module.h"
#include "modules/menu_events.h"
#include "modules/page_objects.h"
#include "shell/backend.h"
#include "shell/module_commands.h"

namespace shell {

namespace {

using nlohmann::json;
using menu::ItemKind;
using menu::MenuItem;

constexpr std::uint64_t k_max_id = std::numeric_limits<std::uint32_t>::max();
// Longer texts are no label a person reads; the limit keeps views small.
constexpr std::size_t k_max_text = 1024;

Unexpected<Error> not_here(std::string_view command, std::string_view what) {
    return fail(ErrorCode::BadArgument, "Command " + std::string(command) + ": " + std::string(what));
}

Result<std::shared_ptr<MenuItem>> item_by_id(const CommandCall& call, std::uint64_t id) {
    if (id > k_max_id)
        return fail(ErrorCode::NotFound, "no resource with the id " + std::to_string(id) + " belongs to this page");
    SHELL_TRY_ASSIGN(auto object, page_objects(call.app).find(owner_of(call.request), static_cast<std::uint32_t>(id)));
    auto* item = std::get_if<std::shared_ptr<MenuItem>>(&object);
    if (!item) return fail(ErrorCode::BadArgument, "the resource " + std::to_string(id) + " is not a menu or menu item");
    return *item;
}

Result<std::shared_ptr<MenuItem>> item_argument(const CommandCall& call, std::string_view name) {
    SHELL_TRY_ASSIGN(auto id, arguments::count(call, name, k_max_id));
    return item_by_id(call, id);
}

// One id or a list of ids.
Result<std::vector<std::shared_ptr<MenuItem>>> items_argument(const CommandCall& call) {
    const auto* value = arguments::optional(call, "items");
    if (!value) return arguments::wrong(call, "items", "a resource id or a list of them");
    std::vector<std::shared_ptr<MenuItem>> items;
    auto add = [&](const json& one) -> Result<void> {
        SHELL_TRY_ASSIGN(auto id, arguments::count_value(call, "items", one, k_max_id));
        SHELL_TRY_ASSIGN(auto item, item_by_id(call, id));
        items.push_back(std::move(item));
        return {};
    };
    if (value->is_array()) {
        for (const auto& one : *value) SHELL_TRY(add(one));
    } else {
        SHELL_TRY(add(*value));
    }
    return items;
}

// What the page learns about an item: its id, the page's name for it and its kind.
json describe(const CommandCall& call, const std::shared_ptr<MenuItem>& item) {
    // An item that the page has closed is still shown, but no longer has an id.
    auto found = page_objects(call.app).find(owner_of(call.request), item->rid);
    bool open = found && std::holds_alternative<std::shared_ptr<MenuItem>>(*found) &&
                std::get<std::shared_ptr<MenuItem>>(*found) == item;
    return json{{"rid", open ? json(item->rid) : json(nullptr)},
                {"id", item->id},
                {"kind", std::string(menu::item_kind_name(item->kind))}};
}

Result<std::string> text_argument(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto text, arguments::string(call, "text"));
    if (text.size() > k_max_text)
        return fail(ErrorCode::BadArgument, "Command " + std::string(call.command()) + ": a text has at most " +
                                                std::to_string(k_max_text) + " bytes");
    return text;
}

Result<std::optional<Accelerator>> accelerator_argument(const CommandCall& call) {
    const auto* value = arguments::optional(call, "accelerator");
    if (!value) return std::optional<Accelerator>();
    if (!value->is_string()) return arguments::wrong(call, "accelerator", "a string such as \"CmdOrCtrl+Shift+K\", or null");
    auto parsed = menu::parse_accelerator(value->get_ref<const std::string&>());
    if (!parsed) return not_here(call.command(), parsed.error().message);
    return std::optional<Accelerator>(std::move(*parsed));
}

Result<std::shared_ptr<const Image>> icon_argument(const CommandCall& call) {
    const auto* value = arguments::optional(call, "icon");
    if (!value) return std::shared_ptr<const Image>();
    SHELL_TRY_ASSIGN(auto id, arguments::count_value(call, "icon", *value, k_max_id));
    return page_image(call, id);
}

AboutInfo about(const AppHandle& app) {
    const auto& context = app.context();
    return {context.record.product_name.value_or(context.identity.display_name),
            context.record.version.value_or(context.identity.version.to_string())};
}

Result<json> keep(const CommandCall& call, std::shared_ptr<MenuItem> item) {
    auto& objects = page_objects(call.app);
    item->key = objects.next_key++;
    SHELL_TRY_ASSIGN(auto rid, objects.add(owner_of(call.request), item));
    item->rid = rid;
    return json{{"rid", rid}, {"id", item->id}};
}

// ---- showing menus

// The window that a command acts on: the caller's, or the one named `window`.
Result<std::string> target_window(const CommandCall& call) {
    const auto* value = arguments::optional(call, "window");
    if (!value) return std::string(call.request.window_label);
    if (!value->is_string()) return arguments::wrong(call, "window", "a window label");
    const auto& label = value->get_ref<const std::string&>();
    const auto& windows = call.app.state()->windows;
    if (std::find(windows.begin(), windows.end(), label) == windows.end())
        return fail(ErrorCode::NotFound, "there is no window labelled `" + label + "`");
    return label;
}

void refresh_bars(const AppHandle& app, const MenuItem* changed);

// Activations of one shown view go back to their items, and from there to
// the page that made the menu.
MenuActivation activation(const AppHandle& app, std::shared_ptr<menu::KeyMap> keys, PageOwner owner) {
    std::weak_ptr<AppState> weak = app.state();
    return [weak, keys = std::move(keys), owner = std::move(owner)](std::uint64_t key) {
        auto state = weak.lock();
        if (!state) return;
        auto found = keys->find(key);
        if (found == keys->end()) return;
        auto item = found->second.lock();
        if (!item) return;
        AppHandle app(state);
        if (item->kind == ItemKind::Check) item->checked = !item->checked;
        send_menu_event(app, owner, *item);
        // A check mark that moved shows in every bar that holds the item.
        if (item->kind == ItemKind::Check) refresh_bars(app, item.get());
    };
}

// The owner of the resource `item`, if it is still a page's.
std::optional<PageOwner> owner_of_item(const AppHandle& app, const MenuItem& item) {
    const auto& entries = page_objects(app).entries;
    auto found = entries.find(item.rid);
    if (found == entries.end()) return std::nullopt;
    return found->second.owner;
}

Result<void> show_bar(const AppHandle& app, const std::string& window, const std::shared_ptr<MenuItem>& menu) {
    auto& backend = *app.state()->backend;
    if (!menu) return backend.set_window_menu(window, std::nullopt, {});
    auto owner = owner_of_item(app, *menu);
    if (!owner) return backend.set_window_menu(window, std::nullopt, {});
    auto keys = std::make_shared<menu::KeyMap>();
    auto view = menu::make_view(*menu, about(app), *keys);
    return backend.set_window_menu(window, view, activation(app, std::move(keys), std::move(*owner)));
}

// The bar that a window shows: its own, else the application's.
std::shared_ptr<MenuItem> bar_of(const PageObjects& objects, std::string_view window) {
    auto own = objects.window_menus.find(window);
    if (own != objects.window_menus.end()) return own->second;
    return objects.app_menu;
}

// Shows again every bar that holds `changed` (or every bar, for nothing).
void refresh_bars(const AppHandle& app, const MenuItem* changed) {
    const auto& objects = page_objects(app);
    for (const auto& window : app.state()->windows) {
        auto bar = bar_of(objects, window);
        if (!bar || (changed && !menu::contains(*bar, *changed))) continue;
        // A bar that cannot be shown again keeps what it showed.
        (void)show_bar(app, window, bar);
    }
}

Result<json> popup(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    if (!menu->has_children()) return not_here(call.command(), "only a menu or a submenu pops up");
    SHELL_TRY_ASSIGN(auto window, target_window(call));
    std::optional<LogicalPosition> at;
    if (const auto* place = arguments::optional(call, "at")) {
        auto x = place->is_object() ? place->find("x") : place->end();
        auto y = place->is_object() ? place->find("y") : place->end();
        if (!place->is_object() || x == place->end() || y == place->end() || !x->is_number() || !y->is_number())
            return arguments::wrong(call, "at", "an object {x, y} of logical pixels in the web view");
        at = LogicalPosition{x->get<double>(), y->get<double>()};
    }
    auto keys = std::make_shared<menu::KeyMap>();
    auto view = menu::make_view(*menu, about(call.app), *keys);
    SHELL_TRY(call.app.state()->backend->popup_menu(window, view, at,
                                                    activation(call.app, std::move(keys), owner_of(call.request))));
    return json(nullptr);
}

json previous_id(const CommandCall& call, const std::shared_ptr<MenuItem>& previous) {
    if (!previous) return nullptr;
    auto owner = owner_of_item(call.app, *previous);
    return owner && *owner == owner_of(call.request) ? json(previous->rid) : json(nullptr);
}

Result<json> set_as_window_menu(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    if (menu->kind != ItemKind::Menu) return not_here(call.command(), "only a menu becomes a menu bar");
    SHELL_TRY_ASSIGN(auto window, target_window(call));
    auto& objects = page_objects(call.app);
    auto previous = bar_of(objects, window);
    SHELL_TRY(show_bar(call.app, window, menu));
    objects.window_menus[window] = menu;
    return previous_id(call, previous);
}

Result<json> set_as_app_menu(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    if (menu->kind != ItemKind::Menu) return not_here(call.command(), "only a menu becomes a menu bar");
    auto& objects = page_objects(call.app);
    auto previous = objects.app_menu;
    objects.app_menu = menu;
    // Every window, its own bar replaced.
    objects.window_menus.clear();
    for (const auto& window : call.app.state()->windows) SHELL_TRY(show_bar(call.app, window, menu));
    return previous_id(call, previous);
}

// ---- making and changing items

Result<json> make_new(const CommandCall& call) {
    const auto* kind_value = arguments::optional(call, "kind");
    std::optional<ItemKind> kind = ItemKind::Normal;
    if (kind_value) kind = kind_value->is_string() ? menu::item_kind_from_name(kind_value->get<std::string>()) : std::nullopt;
    if (!kind)
        return arguments::wrong(call, "kind",
                                "one of \"menu\", \"submenu\", \"normal\", \"check\", \"icon\", \"separator\", \"predefined\"");
    auto item = std::make_shared<MenuItem>();
    item->kind = *kind;
    if (arguments::optional(call, "id")) {
        SHELL_TRY_ASSIGN(item->id, arguments::string(call, "id"));
        if (item->id.size() > k_max_text) return not_here(call.command(), "an id has at most 1024 bytes");
    }
    if (arguments::optional(call, "text")) {
        if (*kind == ItemKind::Separator || *kind == ItemKind::Menu)
            return not_here(call.command(), "a separator or a menu has no text");
        SHELL_TRY_ASSIGN(item->text, text_argument(call));
    }
    if (arguments::optional(call, "enabled")) {
        SHELL_TRY_ASSIGN(item->enabled, arguments::boolean(call, "enabled"));
    }
    if (arguments::optional(call, "checked")) {
        if (*kind != ItemKind::Check) return not_here(call.command(), "only a check item has a check mark");
        SHELL_TRY_ASSIGN(item->checked, arguments::boolean(call, "checked"));
    }
    if (arguments::optional(call, "accelerator")) {
        if (*kind != ItemKind::Normal && *kind != ItemKind::Check && *kind != ItemKind::Icon)
            return not_here(call.command(), "only normal, check and icon items have accelerators");
        SHELL_TRY_ASSIGN(item->accelerator, accelerator_argument(call));
    }
    if (arguments::optional(call, "icon")) {
        if (*kind != ItemKind::Icon) return not_here(call.command(), "only an icon item has an icon");
        SHELL_TRY_ASSIGN(item->icon, icon_argument(call));
    }
    if (*kind == ItemKind::Predefined) {
        const auto* name = arguments::optional(call, "predefined");
        auto action = name && name->is_string() ? menu::predefined_from_name(name->get<std::string>()) : std::nullopt;
        if (!action)
            return arguments::wrong(call, "predefined",
                                    "one of \"copy\", \"cut\", \"paste\", \"select_all\", \"undo\", \"redo\", "
                                    "\"close_window\", \"about\"");
        item->action = *action;
    }
    if (arguments::optional(call, "items")) {
        if (!item->has_children()) return not_here(call.command(), "only a menu or a submenu holds items");
        SHELL_TRY_ASSIGN(auto children, items_argument(call));
        SHELL_TRY(menu::add_items(*item, children, menu::Place::End));
    }
    return keep(call, std::move(item));
}

Result<json> add(const CommandCall& call, menu::Place place) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    SHELL_TRY_ASSIGN(auto items, items_argument(call));
    std::size_t at = 0;
    if (place == menu::Place::At) {
        SHELL_TRY_ASSIGN(at, arguments::count(call, "position", k_max_id));
    }
    auto added = menu::add_items(*menu, items, place, at);
    if (!added) return not_here(call.command(), added.error().message);
    refresh_bars(call.app, menu.get());
    return json(nullptr);
}

Result<json> remove(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    SHELL_TRY_ASSIGN(auto item, item_argument(call, "item"));
    if (auto removed = menu::remove_item(*menu, *item); !removed)
        return fail(ErrorCode::NotFound, "Command remove: the menu " + std::to_string(menu->rid) +
                                             " does not hold the item " + std::to_string(item->rid));
    refresh_bars(call.app, menu.get());
    return json(nullptr);
}

Result<json> remove_at(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    SHELL_TRY_ASSIGN(auto position, arguments::count(call, "position", k_max_id));
    auto removed = menu::remove_item_at(*menu, position);
    if (!removed) return json(nullptr);
    refresh_bars(call.app, menu.get());
    return describe(call, removed);
}

Result<json> items(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    json list = json::array();
    for (const auto& child : menu->children) list.push_back(describe(call, child));
    return list;
}

Result<json> get(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    SHELL_TRY_ASSIGN(auto id, arguments::string(call, "id"));
    auto found = menu::find_by_id(*menu, id);
    return found ? describe(call, found) : json(nullptr);
}

bool has_text(const MenuItem& item) { return item.kind != ItemKind::Separator && item.kind != ItemKind::Menu; }
bool can_disable(const MenuItem& item) { return item.kind != ItemKind::Separator && item.kind != ItemKind::Menu; }

Result<json> property(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto item, item_argument(call, "rid"));
    const auto command = call.command();
    if (command == "text") {
        if (!has_text(*item)) return not_here(command, "a separator or a menu has no text");
        return json(item->text);
    }
    if (command == "is_enabled") {
        if (!can_disable(*item)) return not_here(command, "a separator or a menu is never disabled");
        return json(item->enabled);
    }
    if (command == "is_checked") {
        if (item->kind != ItemKind::Check) return not_here(command, "only a check item has a check mark");
        return json(item->checked);
    }

    if (command == "set_text") {
        if (!has_text(*item)) return not_here(command, "a separator or a menu has no text");
        SHELL_TRY_ASSIGN(item->text, text_argument(call));
    } else if (command == "set_enabled") {
        if (!can_disable(*item)) return not_here(command, "a separator or a menu is never disabled");
        SHELL_TRY_ASSIGN(item->enabled, arguments::boolean(call, "enabled"));
    } else if (command == "set_checked") {
        if (item->kind != ItemKind::Check) return not_here(command, "only a check item has a check mark");
        SHELL_TRY_ASSIGN(item->checked, arguments::boolean(call, "checked"));
    } else if (command == "set_accelerator") {
        if (item->kind != ItemKind::Normal && item->kind != ItemKind::Check && item->kind != ItemKind::Icon)
            return not_here(command, "only normal, check and icon items have accelerators");
        SHELL_TRY_ASSIGN(item->accelerator, accelerator_argument(call));
    } else if (command == "set_icon") {
        if (item->kind != ItemKind::Icon) return not_here(command, "only an icon item has an icon");
        SHELL_TRY_ASSIGN(item->icon, icon_argument(call));
    } else {
        return not_available(command);
    }
    refresh_bars(call.app, item.get());
    return json(nullptr);
}

// The usual menu bar of a desktop program here: File (Close Window), Edit
// (Undo, Redo, Cut, Copy, Paste, Select All) and Help (About).
Result<json> create_default(const CommandCall& call) {
    auto& objects = page_objects(call.app);
    std::vector<std::shared_ptr<MenuItem>> made;
    auto make = [&](ItemKind kind, std::string id, std::string text, PredefinedAction action = PredefinedAction::Copy) {
        auto item = std::make_shared<MenuItem>();
        item->kind = kind;
        item->id = std::move(id);
        item->text = std::move(text);
        item->action = action;
        item->key = objects.next_key++;
        made.push_back(item);
        return item;
    };
    auto predefined = [&](PredefinedAction action) {
        return make(ItemKind::Predefined, std::string(menu::predefined_name(action)), {}, action);
    };
    auto separator = [&] { return make(ItemKind::Separator, {}, {}); };

    auto bar = make(ItemKind::Menu, "default", {});
    auto file = make(ItemKind::Submenu, "file", "&File");
    file->children = {predefined(PredefinedAction::CloseWindow)};
    auto edit = make(ItemKind::Submenu, "edit", "&Edit");
    edit->children = {predefined(PredefinedAction::Undo), predefined(PredefinedAction::Redo), separator(),
                      predefined(PredefinedAction::Cut),  predefined(PredefinedAction::Copy),
                      predefined(PredefinedAction::Paste), separator(), predefined(PredefinedAction::SelectAll)};
    auto help = make(ItemKind::Submenu, "help", "&Help");
    help->children = {predefined(PredefinedAction::About)};
    bar->children = {file, edit, help};

    // Every part is a resource of the page, so that it can change them.
    const auto owner = owner_of(call.request);
    if (objects.count(owner) + made.size() > k_max_objects_per_page)
        return fail(ErrorCode::TooLarge, "this page holds too many images and menu items to make the default menu");
    for (const auto& item : made) {
        SHELL_TRY_ASSIGN(item->rid, objects.add(owner, item));
    }
    return json{{"rid", bar->rid}, {"id", bar->id}};
}

}  // namespace

void show_app_menu(const AppHandle& app, std::string_view window) {
    if (!app.state()->page_objects) return;
    auto& objects = page_objects(app);
    if (!objects.app_menu) return;
    // A new window without a bar is no reason to fail its build.
    (void)show_bar(app, std::string(window), objects.app_menu);
}

MenuModule::MenuModule() : CommandModule("menu", modules::k_menu_commands) {}

Result<json> MenuModule::run(const CommandCall& call) const {
    const auto command = call.command();
    if (command == "new") return make_new(call);
    if (command == "append") return add(call, menu::Place::End);
    if (command == "prepend") return add(call, menu::Place::Start);
    if (command == "insert") return add(call, menu::Place::At);
    if (command == "remove") return remove(call);
    if (command == "remove_at") return remove_at(call);
    if (command == "items") return items(call);
    if (command == "get") return get(call);
    if (command == "popup") return popup(call);
    if (command == "set_as_window_menu") return set_as_window_menu(call);
    if (command == "set_as_app_menu") return set_as_app_menu(call);
    if (command == "create_default") return create_default(call);
    if (command == "set_as_help_menu_for_nsapp" || command == "set_as_windows_menu_for_nsapp")
        return fail(ErrorCode::Unsupported, "Command " + std::string(command) +
                                                " sets a menu of the macOS application menu bar; Linux and Windows "
                                                "have no such menu");
    return property(call);
}

}  // namespace shell
