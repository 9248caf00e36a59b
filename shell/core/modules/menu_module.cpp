/*
 * Carries out the menu commands of a page. Items form trees of shared MenuItem nodes, and each
 * item a page makes is also a resource of its document, found again by its `rid`. A window shows a
 * view built from such a tree, so a changed item appears only once the bars that hold it are shown
 * again. MenuBars remembers which bar belongs to which window. An activation comes back from the
 * backend as a key, which leads to the item and then to a handler in the document that showed the
 * menu.
 */
#include "modules/menu_module.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "documents.h"
#include "events.h"
#include "menu/accelerator.h"
#include "modules/argument_values.h"
#include "modules/image_module.h"
#include "modules/menu_bars.h"
#include "resources.h"
#include "shell/backend.h"
#include "shell/module_commands.h"

namespace shell {

namespace {

using menu::ItemKind;
using menu::MenuItem;
using nlohmann::json;

// Resource ids and positions in a menu share this bound.
constexpr std::uint64_t k_max_id = args::k_max_exact_integer;
// Longer texts are no label a person reads; the limit keeps views small.
constexpr std::size_t k_max_text = 1024;

Unexpected<Error> not_here(std::string_view command, std::string_view what) {
    return fail(ErrorCode::BadArgument, "Command " + std::string(command) + ": " + std::string(what));
}

// The lookup uses the calling document and the kind "menu", so the id of an image is an error
// here. Most commands reach their items this way, through item_argument.
Result<std::shared_ptr<MenuItem>> item_by_id(const CommandCall& call, std::uint64_t id) {
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    SHELL_TRY_ASSIGN(auto resource, call.app.state()->resources->get_as<MenuResource>(document, id, "menu"));
    return resource->item;
}

Result<std::shared_ptr<MenuItem>> item_argument(const CommandCall& call, std::string_view name) {
    SHELL_TRY_ASSIGN(auto id, args::integer(call, name, k_max_id));
    return item_by_id(call, id);
}

// One id or a list of ids.
Result<std::vector<std::shared_ptr<MenuItem>>> items_argument(const CommandCall& call) {
    const auto* value = args::find(call, "items");
    if (!value) return args::bad(call, "items", "a resource id or a list of them");
    std::vector<std::shared_ptr<MenuItem>> items;
    // Reads one id and appends its item. The first bad id ends the whole command, before the
    // caller has touched any menu.
    auto add = [&](const json& one) -> Result<void> {
        SHELL_TRY_ASSIGN(auto id, args::integer_value(call, "items", one, k_max_id));
        SHELL_TRY_ASSIGN(auto item, item_by_id(call, id));
        items.push_back(std::move(item));
        return {};
    };
    // A lone id counts as a list of one: 7 and [7] give the same result, and [] gives no items.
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
    auto found = item_by_id(call, item->rid);
    // A successful lookup is not enough: the id must still lead to this very node, or the page
    // would be given an id that stands for something else.
    bool open = found && *found == item;
    return json{{"rid", open ? json(item->rid) : json(nullptr)},
                {"id", item->id},
                {"kind", std::string(menu::item_kind_name(item->kind))}};
}

// The limit counts bytes of UTF-8, not characters: 1024 plain ASCII letters fit, but only 512
// letters of two bytes each.
Result<std::string> text_argument(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto text, args::string(call, "text"));
    if (text.size() > k_max_text)
        return fail(ErrorCode::BadArgument, "Command " + std::string(call.command()) +
                                                ": a text has at most " + std::to_string(k_max_text) +
                                                " bytes");
    return text;
}

// An absent accelerator is a valid answer, an empty optional. Through set_accelerator it takes the
// item's shortcut away.
Result<std::optional<Accelerator>> accelerator_argument(const CommandCall& call) {
    const auto* value = args::find(call, "accelerator");
    if (!value) return std::optional<Accelerator>();
    if (!value->is_string())
        return args::bad(call, "accelerator", "a string such as \"CmdOrCtrl+Shift+K\", or null");
    auto parsed = menu::parse_accelerator(value->get_ref<const std::string&>());
    if (!parsed) return not_here(call.command(), parsed.error().message);
    return std::optional<Accelerator>(std::move(*parsed));
}

// As with accelerators, no icon is a valid answer and clears the one the item had. An id must name
// an image of the calling page.
Result<std::shared_ptr<const Image>> icon_argument(const CommandCall& call) {
    const auto* value = args::find(call, "icon");
    if (!value) return std::shared_ptr<const Image>();
    SHELL_TRY_ASSIGN(auto id, args::integer_value(call, "icon", *value, k_max_id));
    return page_image(call, id);
}

// Name and version for the "about" entry of a view. The values of the record win, and those of the
// identity fill in what it lacks.
AboutInfo about(const AppHandle& app) {
    const auto& context = app.context();
    return {context.record.product_name.value_or(context.identity.display_name),
            context.record.version.value_or(context.identity.version.to_string())};
}

// The last step of make_new: gives the finished item its key and its id, and makes it a resource
// of the calling document.
Result<json> keep(const CommandCall& call, std::shared_ptr<MenuItem> item) {
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    auto& state = *call.app.state();
    // Activations reach the document through its event queue.
    if (item->handler) SHELL_TRY(state.events->attach(document, call.request.page.origin()));
    // One counter serves the whole application, so items made by different documents do not share
    // a key and an activation leads to one item.
    item->key = menu_bars(call.app).next_key++;
    // The resource holds the same node as `item`, so the id assigned here is also seen through the
    // resource.
    SHELL_TRY_ASSIGN(item->rid, state.resources->add(document, std::make_shared<MenuResource>(item)));
    return json{{"rid", item->rid}, {"id", item->id}};
}

// ---- showing menus

// The window that a command acts on: the caller's, or the one named `window`.
Result<std::string> target_window(const CommandCall& call) {
    const auto* value = args::find(call, "window");
    if (!value) return std::string(call.request.window_label);
    if (!value->is_string()) return args::bad(call, "window", "a window label");
    const auto& label = value->get_ref<const std::string&>();
    const auto& windows = call.app.state()->windows;
    // Only labels in the application's window list are accepted, so a bar is not stored for a name
    // that no window has.
    if (std::find(windows.begin(), windows.end(), label) == windows.end())
        return fail(ErrorCode::NotFound, "there is no window labelled `" + label + "`");
    return label;
}

// Declared early because the calls form a circle: an activation may refresh bars, refreshing shows
// a bar, and showing a bar makes a new activation.
void refresh_bars(const AppHandle& app, const MenuItem* changed);

// Activations of one shown view go back to their items, and from there, as a
// callback, to the handler of the item (or else of the menu shown) in the
// document that showed the menu.
MenuActivation activation(const AppHandle& app, std::shared_ptr<menu::KeyMap> keys, DocumentRef owner,
                          std::optional<std::uint32_t> menu_handler) {
    // The backend that receives this callback is itself reached through the application's state. A
    // strong pointer here would let a shown menu keep that state alive.
    std::weak_ptr<AppState> weak = app.state();
    return [weak, keys = std::move(keys), owner = std::move(owner), menu_handler](std::uint64_t key) {
        auto state = weak.lock();
        if (!state) return;
        // The map belongs to this one view and holds its items weakly. A key it does not know, or
        // an item that is gone by now, ends the activation quietly.
        auto found = keys->find(key);
        if (found == keys->end()) return;
        auto item = found->second.lock();
        if (!item) return;
        // Flipped before the payload is built, so the page hears the new state: an unchecked item
        // reports `checked` as true.
        if (item->kind == ItemKind::Check) item->checked = !item->checked;
        // What counts is whether a handler is set, not its value, so handler 0 works. An item
        // without one falls back to the menu shown: with 5 on the menu and none on the item,
        // callback 5 runs.
        if (auto handler = item->handler ? item->handler : menu_handler) {
            json payload{{"rid", item->rid}, {"id", item->id}};
            if (item->kind == ItemKind::Check) payload["checked"] = item->checked;
            // A document that has gone hears nothing.
            (void)state->events->callback(owner, *handler, std::move(payload));
        }
        // A check mark that moved shows in every bar that holds the item.
        if (item->kind == ItemKind::Check) refresh_bars(AppHandle(state), item.get());
    };
}

// Builds a fresh view of the bar with its own key map and gives both to the backend. A null `bar`
// leaves the window without a menu.
Result<void> show_bar(const AppHandle& app, const std::string& window, const MenuBars::Bar* bar) {
    auto& backend = *app.state()->backend;
    if (!bar) return backend.set_window_menu(window, std::nullopt, {});
    // make_view fills the map, and the activation then shares it, so keys are looked up among the
    // items of the view that was shown.
    auto keys = std::make_shared<menu::KeyMap>();
    auto view = menu::make_view(*bar->menu, about(app), *keys);
    return backend.set_window_menu(window, view,
                                   activation(app, std::move(keys), bar->owner, bar->menu->handler));
}

// The bar that a window shows: its own, else the application's.
const MenuBars::Bar* bar_of(const MenuBars& bars, std::string_view window) {
    // The pointer returned leads into `bars` and must not be used after that bar is replaced or
    // erased.
    auto own = bars.by_window.find(window);
    if (own != bars.by_window.end()) return &own->second;
    return bars.app_bar ? &*bars.app_bar : nullptr;
}

// Shows again every bar that holds `changed`.
void refresh_bars(const AppHandle& app, const MenuItem* changed) {
    const auto& bars = menu_bars(app);
    for (const auto& window : app.state()->windows) {
        const auto* bar = bar_of(bars, window);
        // Windows whose bar does not hold the item are left alone, which spares them a rebuild.
        if (!bar || !menu::contains(*bar->menu, *changed)) continue;
        // A bar that cannot be shown again keeps what it showed.
        (void)show_bar(app, window, bar);
    }
}

// Shows a menu at a point, or with no position if the page gives none. The popup is not recorded
// in MenuBars, so later changes to its items do not refresh it.
Result<json> popup(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    if (!menu->has_children()) return not_here(call.command(), "only a menu or a submenu pops up");
    SHELL_TRY_ASSIGN(auto window, target_window(call));
    std::optional<LogicalPosition> at;
    if (const auto* place = args::find(call, "at")) {
        // For anything but an object both iterators are set to the end, and the checks below run
        // from left to right, so neither is dereferenced unless it was found. Whole and fractional
        // numbers both pass, such as {x: 10, y: 20.5}.
        auto x = place->is_object() ? place->find("x") : place->end();
        auto y = place->is_object() ? place->find("y") : place->end();
        if (!place->is_object() || x == place->end() || y == place->end() || !x->is_number() ||
            !y->is_number())
            return args::bad(call, "at", "an object {x, y} of logical pixels in the web view");
        at = LogicalPosition{x->get<double>(), y->get<double>()};
    }
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    // The calling document becomes the owner of the activations, even if another window shows the
    // popup.
    auto keys = std::make_shared<menu::KeyMap>();
    auto view = menu::make_view(*menu, about(call.app), *keys);
    SHELL_TRY(call.app.state()->backend->popup_menu(
        window, view, at, activation(call.app, std::move(keys), std::move(document), menu->handler)));
    return json(nullptr);
}

// The id of the bar that a window showed before, if the caller made it.
json previous_id(const DocumentRef& caller, const MenuBars::Bar* previous) {
    // An id means something only to the document that holds the resource, so a caller that did not
    // make the earlier bar gets null.
    if (!previous || previous->owner != caller) return nullptr;
    return json(previous->menu->rid);
}

// Puts a menu on one window, where it takes precedence over the application's bar.
Result<json> set_as_window_menu(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    if (menu->kind != ItemKind::Menu) return not_here(call.command(), "only a menu becomes a menu bar");
    SHELL_TRY_ASSIGN(auto window, target_window(call));
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    auto& bars = menu_bars(call.app);
    // Read before the bar is replaced. If the window had no bar of its own, this looks at the
    // application's bar, since that is what it showed.
    json previous = previous_id(document, bar_of(bars, window));
    MenuBars::Bar bar{menu, std::move(document)};
    // Shown first and stored after: if the backend refuses, by_window still names the bar that was
    // there before.
    SHELL_TRY(show_bar(call.app, window, &bar));
    bars.by_window[window] = std::move(bar);
    return previous;
}

// Makes a menu the bar of every window and forgets the bars set for single windows, so that bar_of
// finds this one for all of them from now on.
Result<json> set_as_app_menu(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    if (menu->kind != ItemKind::Menu) return not_here(call.command(), "only a menu becomes a menu bar");
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    auto& bars = menu_bars(call.app);
    // Only the earlier application bar is reported; bars of single windows that are dropped below
    // are not.
    json previous = previous_id(document, bars.app_bar ? &*bars.app_bar : nullptr);
    bars.app_bar = MenuBars::Bar{menu, std::move(document)};
    // Every window, its own bar replaced.
    bars.by_window.clear();
    for (const auto& window : call.app.state()->windows)
        SHELL_TRY(show_bar(call.app, window, &*bars.app_bar));
    return previous;
}

// ---- making and changing items

Result<json> make_new(const CommandCall& call) {
    const auto* kind_value = args::find(call, "kind");
    // An absent kind means a normal item. A kind that is not a string becomes nullopt and gets the
    // same error as an unknown name.
    std::optional<ItemKind> kind = ItemKind::Normal;
    if (kind_value)
        kind = kind_value->is_string() ? menu::item_kind_from_name(kind_value->get<std::string>())
                                       : std::nullopt;
    if (!kind)
        return args::bad(
            call, "kind",
            "one of \"menu\", \"submenu\", \"normal\", \"check\", \"icon\", \"separator\", \"predefined\"");
    // The item belongs to this call alone until keep() stores it, so a bad argument further down
    // leaves no new resource behind.
    auto item = std::make_shared<MenuItem>();
    item->kind = *kind;
    // Each property is read only if the page sent it; otherwise the item keeps the default of
    // MenuItem. Those that do not fit the kind are refused, not ignored.
    if (args::find(call, "id")) {
        SHELL_TRY_ASSIGN(item->id, args::string(call, "id"));
        if (item->id.size() > k_max_text) return not_here(call.command(), "an id has at most 1024 bytes");
    }
    if (args::find(call, "text")) {
        if (*kind == ItemKind::Separator || *kind == ItemKind::Menu)
            return not_here(call.command(), "a separator or a menu has no text");
        SHELL_TRY_ASSIGN(item->text, text_argument(call));
    }
    if (args::find(call, "handler")) {
        // The same 32-bit bound as for event handlers. A handler also makes keep() attach the
        // document to the event hub.
        SHELL_TRY_ASSIGN(item->handler, args::integer(call, "handler", UINT32_MAX));
    }
    if (args::find(call, "enabled")) {
        SHELL_TRY_ASSIGN(item->enabled, args::boolean(call, "enabled"));
    }
    if (args::find(call, "checked")) {
        if (*kind != ItemKind::Check) return not_here(call.command(), "only a check item has a check mark");
        SHELL_TRY_ASSIGN(item->checked, args::boolean(call, "checked"));
    }
    if (args::find(call, "accelerator")) {
        if (*kind != ItemKind::Normal && *kind != ItemKind::Check && *kind != ItemKind::Icon)
            return not_here(call.command(), "only normal, check and icon items have accelerators");
        SHELL_TRY_ASSIGN(item->accelerator, accelerator_argument(call));
    }
    if (args::find(call, "icon")) {
        if (*kind != ItemKind::Icon) return not_here(call.command(), "only an icon item has an icon");
        SHELL_TRY_ASSIGN(item->icon, icon_argument(call));
    }
    // A predefined item must name its action, so a missing name is an error just like an unknown
    // one.
    if (*kind == ItemKind::Predefined) {
        const auto* name = args::find(call, "predefined");
        auto action =
            name && name->is_string() ? menu::predefined_from_name(name->get<std::string>()) : std::nullopt;
        if (!action)
            return args::bad(call, "predefined",
                             "one of \"copy\", \"cut\", \"paste\", \"select_all\", \"undo\", \"redo\", "
                             "\"close_window\", \"about\"");
        item->action = *action;
    }
    if (args::find(call, "items")) {
        if (!item->has_children()) return not_here(call.command(), "only a menu or a submenu holds items");
        SHELL_TRY_ASSIGN(auto children, items_argument(call));
        SHELL_TRY(menu::add_items(*item, children, menu::Place::End));
    }
    return keep(call, std::move(item));
}

// Serves append, prepend and insert, which differ only in `place`.
Result<json> add(const CommandCall& call, menu::Place place) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    SHELL_TRY_ASSIGN(auto items, items_argument(call));
    // Only insert reads a position; the other two pass this 0 along with their place.
    std::size_t at = 0;
    if (place == menu::Place::At) {
        SHELL_TRY_ASSIGN(at, args::integer(call, "position", k_max_id));
    }
    auto added = menu::add_items(*menu, items, place, at);
    if (!added) return not_here(call.command(), added.error().message);
    // The views shown were built before the change, so bars holding this menu are shown again.
    refresh_bars(call.app, menu.get());
    return json(nullptr);
}

// Both ids must be open in the calling page. An item whose id was closed can still be taken out by
// position, with remove_at.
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
    SHELL_TRY_ASSIGN(auto position, args::integer(call, "position", k_max_id));
    auto removed = menu::remove_item_at(*menu, position);
    // No item at that position is not an error: the page gets null, and as nothing changed, no bar
    // is refreshed.
    if (!removed) return json(nullptr);
    refresh_bars(call.app, menu.get());
    return describe(call, removed);
}

// Lists the direct children in order; the contents of a submenu are read by asking for that
// submenu.
Result<json> items(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    json list = json::array();
    for (const auto& child : menu->children) list.push_back(describe(call, child));
    return list;
}

// Looks for the name that the page chose, not for the numeric `rid`. Without a match the answer is
// null.
Result<json> get(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto menu, item_argument(call, "rid"));
    SHELL_TRY_ASSIGN(auto id, args::string(call, "id"));
    auto found = menu::find_by_id(*menu, id);
    return found ? describe(call, found) : json(nullptr);
}

// Predefined items do have a text, so a page can change it; only separators and menus are
// excluded.
bool has_text(const MenuItem& item) {
    return item.kind != ItemKind::Separator && item.kind != ItemKind::Menu;
}
bool can_disable(const MenuItem& item) {
    return item.kind != ItemKind::Separator && item.kind != ItemKind::Menu;
}

// Reads or changes one property of an item. The reading commands return at once, while the
// changing ones go on to the shared refresh at the end. Each checks the item's kind first, so an
// unsuitable item is reported before its argument is looked at.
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
        SHELL_TRY_ASSIGN(item->enabled, args::boolean(call, "enabled"));
    } else if (command == "set_checked") {
        if (item->kind != ItemKind::Check) return not_here(command, "only a check item has a check mark");
        SHELL_TRY_ASSIGN(item->checked, args::boolean(call, "checked"));
    } else if (command == "set_accelerator") {
        if (item->kind != ItemKind::Normal && item->kind != ItemKind::Check && item->kind != ItemKind::Icon)
            return not_here(command, "only normal, check and icon items have accelerators");
        SHELL_TRY_ASSIGN(item->accelerator, accelerator_argument(call));
    } else if (command == "set_icon") {
        if (item->kind != ItemKind::Icon) return not_here(command, "only an icon item has an icon");
        SHELL_TRY_ASSIGN(item->icon, icon_argument(call));
    } else {
        // A declared command that matches no branch ends here, though only after its `rid` has
        // been found to be valid.
        return not_available(command);
    }
    // The item may sit in several bars, also in those of other windows, so each bar that holds it
    // is rebuilt.
    refresh_bars(call.app, item.get());
    return json(nullptr);
}

// The usual menu bar of a desktop program here: File (Close Window), Edit
// (Undo, Redo, Cut, Copy, Paste, Select All) and Help (About).
Result<json> create_default(const CommandCall& call) {
    // The menu is only made here, not shown: the page passes the `rid` it gets to set_as_app_menu
    // or set_as_window_menu.
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    auto& state = *call.app.state();
    auto& bars = menu_bars(call.app);
    std::vector<std::shared_ptr<MenuItem>> made;
    // Creates a node, gives it a key as keep() does, and notes it in `made`, so that the ids can
    // be handed out together at the end. The action matters only for predefined items.
    auto make = [&](ItemKind kind, std::string id, std::string text,
                    PredefinedAction action = PredefinedAction::Copy) {
        auto item = std::make_shared<MenuItem>();
        item->kind = kind;
        item->id = std::move(id);
        item->text = std::move(text);
        item->action = action;
        item->key = bars.next_key++;
        made.push_back(item);
        return item;
    };
    auto predefined = [&](PredefinedAction action) {
        // The name of the action doubles as the item's id, so a page can find the entry with
        // `get`. The text is left empty.
        return make(ItemKind::Predefined, std::string(menu::predefined_name(action)), {}, action);
    };
    auto separator = [&] { return make(ItemKind::Separator, {}, {}); };

    auto bar = make(ItemKind::Menu, "default", {});
    auto file = make(ItemKind::Submenu, "file", "&File");
    file->children = {predefined(PredefinedAction::CloseWindow)};
    auto edit = make(ItemKind::Submenu, "edit", "&Edit");
    edit->children = {predefined(PredefinedAction::Undo),
                      predefined(PredefinedAction::Redo),
                      separator(),
                      predefined(PredefinedAction::Cut),
                      predefined(PredefinedAction::Copy),
                      predefined(PredefinedAction::Paste),
                      separator(),
                      predefined(PredefinedAction::SelectAll)};
    auto help = make(ItemKind::Submenu, "help", "&Help");
    help->children = {predefined(PredefinedAction::About)};
    bar->children = {file, edit, help};

    // Every part is a resource of the page, so that it can change them.
    if (state.resources->size_of(document) + made.size() > k_max_resources_per_document)
        return fail(ErrorCode::TooLarge, "this page holds too many resources to make the default menu");
    // There are 14 parts: the bar, three submenus, eight entries under Edit and one each under
    // File and Help. Checking for room for all of them first avoids leaving a page with half a
    // menu.
    for (const auto& item : made) {
        SHELL_TRY_ASSIGN(item->rid, state.resources->add(document, std::make_shared<MenuResource>(item)));
    }
    // Only the bar's id is answered; the page reaches the other parts through `items` and `get`.
    return json{{"rid", bar->rid}, {"id", bar->id}};
}

}  // namespace

// Gives a window the application's bar, if there is one.
void show_app_menu(const AppHandle& app, std::string_view window) {
    auto& state = *app.state();
    // Looks at the state directly, because menu_bars() would create the record for an application
    // that has no menus.
    if (!state.menu_bars || !state.menu_bars->app_bar) return;
    // A new window without a bar is no reason to fail its build.
    (void)show_bar(app, std::string(window), &*state.menu_bars->app_bar);
}

MenuBars& menu_bars(const AppHandle& app) {
    auto& bars = app.state()->menu_bars;
    if (!bars) {
        bars = std::make_unique<MenuBars>();
        // The state owns this record, so a strong pointer back to it would form a cycle and
        // neither would be freed.
        bars->state = app.state();
    }
    return *bars;
}

// Must run while `state.windows` still lists the windows to repair, because the loop goes through
// that list. Bars made by other webviews stay as they are.
void forget_menu_bars(AppState& state, std::string_view webview) {
    if (!state.menu_bars) return;
    auto& bars = *state.menu_bars;
    // Remembered before the bar is reset, since the loop must still know which windows had been
    // showing it.
    bool app_bar_gone = bars.app_bar && bars.app_bar->owner.webview == webview;
    if (app_bar_gone) bars.app_bar.reset();
    for (const auto& window : state.windows) {
        auto own = bars.by_window.find(window);
        // Who made the bar decides, not which window shows it: a bar that webview "side" put on
        // window "main" goes when "side" does.
        bool own_gone = own != bars.by_window.end() && own->second.owner.webview == webview;
        if (own_gone) bars.by_window.erase(own);
        // Skips windows whose display did not change. If only the application's bar is gone, a
        // window with its own bar is skipped and one without is cleared. An erased `own` is not
        // compared here, as the first test already fails.
        if (!own_gone && !(app_bar_gone && own == bars.by_window.end())) continue;
        // The window falls back to the application's bar, or to none.
        const auto* bar = bars.by_window.contains(window) ? &bars.by_window.find(window)->second
                          : bars.app_bar                  ? &*bars.app_bar
                                                          : nullptr;
        // An AppHandle needs shared ownership, which the plain reference `state` cannot give. If
        // the lock fails, the application is being torn down and there is nothing left to show.
        if (auto owner = bars.state.lock()) (void)show_bar(AppHandle(std::move(owner)), window, bar);
    }
}

MenuModule::MenuModule() : CommandModule("menu", modules::k_menu_commands) {}

// Sends each command to its function by name. Commands that make, arrange or show menus are listed
// here; those for a single property are told apart in property().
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
    // Answered before any argument is read, so the page learns that the platform lacks this even
    // if its call is malformed.
    if (command == "set_as_help_menu_for_nsapp" || command == "set_as_windows_menu_for_nsapp")
        return fail(ErrorCode::Unsupported,
                    "Command " + std::string(command) +
                        " sets a menu of the macOS application menu bar; Linux and Windows "
                        "have no such menu");
    return property(call);
}

}  // namespace shell
