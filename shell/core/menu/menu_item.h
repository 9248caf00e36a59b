#pragma once

// The menu resources that pages make: menus (the root of a menu bar or a
// context menu), submenus and items, as one tree node type. A node may sit in
// several menus at once; a menu never contains itself. The tree becomes a
// MenuView (shell/menu_view.h) each time a backend has to show it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/context.h"
#include "shell/menu_view.h"
#include "shell/result.h"

namespace shell::menu {

enum class ItemKind { Menu, Submenu, Normal, Check, Icon, Separator, Predefined };

// The kind as pages write it ("menu", "check", ...), and back.
std::optional<ItemKind> item_kind_from_name(std::string_view name);
std::string_view item_kind_name(ItemKind kind);
std::optional<PredefinedAction> predefined_from_name(std::string_view name);
std::string_view predefined_name(PredefinedAction action);

struct MenuItem {
    ItemKind kind = ItemKind::Normal;
    std::string id;  // the page's name for it, sent back on activation
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    std::shared_ptr<const Image> icon;
    PredefinedAction action = PredefinedAction::Copy;
    std::vector<std::shared_ptr<MenuItem>> children;  // menus and submenus only

    // Unique over the run; what the backend hands back on activation.
    std::uint64_t key = 0;
    // The resource id the page knows it by.
    std::uint64_t rid = 0;
    // The page script's handler that hears the item's activations (for a
    // menu: those of its items that have none of their own).
    std::optional<std::uint32_t> handler;

    bool has_children() const { return kind == ItemKind::Menu || kind == ItemKind::Submenu; }
};

// Where an item goes in a menu.
enum class Place { End, Start, At };

// Adds `items` to `menu` at the end, at the start or before position `at`.
// Fails, changing nothing, when `menu` holds no items, when an item is a
// menu (only submenus nest), when an item would make a cycle, or when `at`
// is past the end.
Result<void> add_items(MenuItem& menu, const std::vector<std::shared_ptr<MenuItem>>& items, Place place,
                       std::size_t at = 0);

// Takes `item` out of `menu` (its first appearance). Fails with
// ErrorCode::NotFound when `menu` does not hold it directly.
Result<void> remove_item(MenuItem& menu, const MenuItem& item);

// Takes out and returns the item at `position`, or nothing past the end.
std::shared_ptr<MenuItem> remove_item_at(MenuItem& menu, std::size_t position);

// The first item with the page's name `id` in `menu`, depth first, the
// menu's direct items before those of its submenus.
std::shared_ptr<MenuItem> find_by_id(const MenuItem& menu, std::string_view id);

// Whether `item` is `menu` or sits anywhere below it.
bool contains(const MenuItem& menu, const MenuItem& item);

// Keys of the entries of a view, back to the items they came from.
using KeyMap = std::unordered_map<std::uint64_t, std::weak_ptr<MenuItem>>;

// The view of `menu`'s items, and the keys that lead back to them.
MenuView make_view(const MenuItem& menu, AboutInfo about, KeyMap& keys);

}  // namespace shell::menu
