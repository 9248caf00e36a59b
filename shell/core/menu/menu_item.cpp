/*
 * Edits and searches menus built from shared nodes, and copies a menu into the MenuView that a
 * backend shows. One submenu can be reached along many paths, so contains and find_by_id carry a
 * Seen set and search it once, while make_view repeats it at each place and is held back by an
 * entry budget and a depth limit. add_items refuses cycles before it changes a menu. make_view
 * also fills a KeyMap, through which the key of an entry leads back to its item. Two tables
 * translate kinds and predefined actions to and from their names.
 */
#include "menu/menu_item.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

namespace shell::menu {

namespace {

// A value and the name that pages give it.
template <class T>
struct Named {
    std::string_view name;
    T value;
};
using KindName = Named<ItemKind>;
using ActionName = Named<PredefinedAction>;

// The match is exact, case included, unlike the names in an accelerator: "Check" finds nothing.
template <class T, std::size_t N>
std::optional<T> value_named(const std::array<Named<T>, N>& table, std::string_view name) {
    for (const auto& known : table)
        if (known.name == name) return known.value;
    return std::nullopt;
}

// The result points at a string literal in the table, so it stays valid after the call. A value
// without a row gives an empty name, so a new enumerator needs a row here too.
template <class T, std::size_t N>
std::string_view name_of(const std::array<Named<T>, N>& table, T value) {
    for (const auto& known : table)
        if (known.value == value) return known.name;
    return {};
}

constexpr std::array k_kind_names = {
    KindName{"menu", ItemKind::Menu},
    KindName{"submenu", ItemKind::Submenu},
    KindName{"normal", ItemKind::Normal},
    KindName{"check", ItemKind::Check},
    KindName{"icon", ItemKind::Icon},
    KindName{"separator", ItemKind::Separator},
    KindName{"predefined", ItemKind::Predefined},
};

constexpr std::array k_action_names = {
    ActionName{"copy", PredefinedAction::Copy},
    ActionName{"cut", PredefinedAction::Cut},
    ActionName{"paste", PredefinedAction::Paste},
    ActionName{"select_all", PredefinedAction::SelectAll},
    ActionName{"undo", PredefinedAction::Undo},
    ActionName{"redo", PredefinedAction::Redo},
    ActionName{"close_window", PredefinedAction::CloseWindow},
    ActionName{"about", PredefinedAction::About},
};

// Appearances of submenus in a view are bounded, so that a menu that holds the
// same submenu many times over in many levels cannot make a huge view.
constexpr std::size_t k_max_view_entries = 4096;
// Deeper submenus are left out of a view; no menu a person uses comes near.
constexpr int k_max_view_depth = 16;

using Seen = std::unordered_set<const MenuItem*>;

// `budget` is shared by reference through the whole recursion and so bounds the entries of all
// levels together, while `depth` follows a single path. When the budget runs out inside a submenu,
// that submenu is still appended with the children that fitted, and the siblings after it are
// dropped.
void add_entries(const MenuItem& menu, KeyMap& keys, std::vector<MenuEntry>& out, std::size_t& budget,
                 int depth) {
    for (const auto& item : menu.children) {
        if (budget == 0) return;
        // make_view starts at depth 0, so submenus appear at depths 0 to 15, and one met at depth
        // 16 is skipped before it costs any budget. Other items at depth 16 still appear.
        if (item->has_children() && depth >= k_max_view_depth) continue;
        --budget;
        MenuEntry entry;
        entry.key = item->key;
        entry.text = item->text;
        entry.enabled = item->enabled;
        entry.accelerator = item->accelerator;
        switch (item->kind) {
            case ItemKind::Menu:  // never a child: add_items refuses it
            case ItemKind::Submenu:
                entry.kind = MenuEntry::Kind::Submenu;
                add_entries(*item, keys, entry.children, budget, depth + 1);
                break;
            case ItemKind::Normal:
                entry.kind = MenuEntry::Kind::Normal;
                break;
            case ItemKind::Icon:
                entry.kind = MenuEntry::Kind::Normal;
                if (item->icon) entry.icon = *item->icon;
                break;
            case ItemKind::Check:
                entry.kind = MenuEntry::Kind::Check;
                entry.checked = item->checked;
                break;
            case ItemKind::Separator:
                entry.kind = MenuEntry::Kind::Separator;
                break;
            case ItemKind::Predefined:
                entry.kind = MenuEntry::Kind::Predefined;
                entry.action = item->action;
                break;
        }
        // An item that appears several times has the same key each time, so this just writes the
        // same pair again. The map holds weak pointers: it does not keep a removed item alive, and
        // a lookup must expect an expired one.
        keys[item->key] = item;
        out.push_back(std::move(entry));
    }
}

}  // namespace

std::optional<ItemKind> item_kind_from_name(std::string_view name) {
    return value_named(k_kind_names, name);
}

std::string_view item_kind_name(ItemKind kind) {
    return name_of(k_kind_names, kind);
}

std::optional<PredefinedAction> predefined_from_name(std::string_view name) {
    return value_named(k_action_names, name);
}

std::string_view predefined_name(PredefinedAction action) {
    return name_of(k_action_names, action);
}

namespace {

// Each submenu is searched once, however often it appears: a submenu may
// sit in many places.
bool contains(const MenuItem& menu, const MenuItem& item, Seen& seen) {
    if (&menu == &item) return true;
    // A submenu seen before was either searched without success or is still being searched further
    // up the stack, so false cuts nothing off.
    if (!seen.insert(&menu).second) return false;
    for (const auto& child : menu.children)
        if (child.get() == &item || (child->has_children() && contains(*child, item, seen))) return true;
    return false;
}

std::shared_ptr<MenuItem> find_by_id(const MenuItem& menu, std::string_view id, Seen& seen) {
    if (!seen.insert(&menu).second) return nullptr;
    // Two passes keep the promised order: with a submenu holding an "x" placed before a direct
    // item "x", the direct one is returned. A single pass that descended at once would return the
    // nested one.
    for (const auto& child : menu.children)
        if (child->id == id) return child;
    for (const auto& child : menu.children)
        if (child->has_children())
            if (auto found = find_by_id(*child, id, seen)) return found;
    return nullptr;
}

}  // namespace

bool contains(const MenuItem& menu, const MenuItem& item) {
    Seen seen;
    return contains(menu, item, seen);
}

Result<void> add_items(MenuItem& menu, const std::vector<std::shared_ptr<MenuItem>>& items, Place place,
                       std::size_t at) {
    if (!menu.has_children()) return fail(ErrorCode::BadArgument, "only a menu or a submenu holds items");
    // A position equal to the size is allowed and means the end: with 3 items, 3 appends and 4
    // fails. `at` is ignored for the other places.
    if (place == Place::At && at > menu.children.size())
        return fail(ErrorCode::BadArgument, "the position " + std::to_string(at) +
                                                " is past the end of the menu (" +
                                                std::to_string(menu.children.size()) + " items)");
    // The whole list is checked before anything is inserted, so a failure leaves the menu as it
    // was. Checking each item alone is enough: a new cycle must run from `menu` into one of the
    // items and back to `menu` over links that exist already. contains also answers true for the
    // node itself, which covers adding a submenu to itself.
    for (const auto& item : items) {
        if (item->kind == ItemKind::Menu)
            return fail(ErrorCode::BadArgument, "a menu cannot go into another menu; make it a submenu");
        // A submenu that holds `menu` already would hold itself.
        if (item->has_children() && contains(*item, menu))
            return fail(ErrorCode::BadArgument,
                        "a submenu cannot go into itself or into one of its own submenus");
    }
    auto where = place == Place::End     ? menu.children.end()
                 : place == Place::Start ? menu.children.begin()
                                         : menu.children.begin() + static_cast<std::ptrdiff_t>(at);
    // `items` must not be menu.children itself, because a vector cannot insert a range of its own
    // elements.
    menu.children.insert(where, items.begin(), items.end());
    return {};
}

// Matches by address and not by id, and looks only at direct children. If the item sits in this
// menu twice, the later appearance stays.
Result<void> remove_item(MenuItem& menu, const MenuItem& item) {
    auto found = std::find_if(menu.children.begin(), menu.children.end(),
                              [&](const auto& child) { return child.get() == &item; });
    if (found == menu.children.end()) return fail(ErrorCode::NotFound, "the menu does not hold that item");
    // This may drop the last reference to `item`, so `item` must not be used after it.
    menu.children.erase(found);
    return {};
}

std::shared_ptr<MenuItem> remove_item_at(MenuItem& menu, std::size_t position) {
    if (position >= menu.children.size()) return nullptr;
    // The copied pointer keeps the item alive through the erase and hands a share of it to the
    // caller.
    auto item = menu.children[position];
    menu.children.erase(menu.children.begin() + static_cast<std::ptrdiff_t>(position));
    return item;
}

std::shared_ptr<MenuItem> find_by_id(const MenuItem& menu, std::string_view id) {
    Seen seen;
    return find_by_id(menu, id, seen);
}

// `keys` is added to and not cleared, so pairs from an earlier view stay unless the caller starts
// with an empty map. Each view gets a fresh budget.
MenuView make_view(const MenuItem& menu, AboutInfo about, KeyMap& keys) {
    MenuView view;
    view.about = std::move(about);
    std::size_t budget = k_max_view_entries;
    add_entries(menu, keys, view.entries, budget, 0);
    return view;
}

}  // namespace shell::menu
