#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "menu/menu_item.h"

namespace {

using shell::menu::add_items;
using shell::menu::ItemKind;
using shell::menu::MenuItem;
using shell::menu::Place;

std::shared_ptr<MenuItem> item(ItemKind kind, std::string id) {
    auto made = std::make_shared<MenuItem>();
    made->kind = kind;
    made->id = std::move(id);
    static std::uint64_t next_key = 1;
    made->key = next_key++;
    return made;
}

std::string ids(const MenuItem& menu) {
    std::string out;
    for (const auto& child : menu.children) out += (out.empty() ? "" : ",") + child->id;
    return out;
}

TEST(MenuTree, PlacesItemsAtEndStartAndPosition) {
    auto menu = item(ItemKind::Menu, "m");
    auto a = item(ItemKind::Normal, "a");
    auto b = item(ItemKind::Normal, "b");
    auto c = item(ItemKind::Normal, "c");
    auto d = item(ItemKind::Normal, "d");
    ASSERT_TRUE(add_items(*menu, {a, b}, Place::End));
    ASSERT_TRUE(add_items(*menu, {c}, Place::Start));
    ASSERT_TRUE(add_items(*menu, {d}, Place::At, 1));
    EXPECT_EQ(ids(*menu), "c,d,a,b");
    ASSERT_TRUE(add_items(*menu, {a}, Place::At, 4));  // at the end is allowed, and an item may appear twice
    EXPECT_EQ(ids(*menu), "c,d,a,b,a");

    auto past = add_items(*menu, {a}, Place::At, 6);
    ASSERT_FALSE(past);
    EXPECT_EQ(ids(*menu), "c,d,a,b,a");

    EXPECT_TRUE(shell::menu::remove_item(*menu, *a));
    EXPECT_EQ(ids(*menu), "c,d,b,a");
    EXPECT_EQ(shell::menu::remove_item_at(*menu, 0)->id, "c");
    EXPECT_EQ(shell::menu::remove_item_at(*menu, 9), nullptr);
    EXPECT_EQ(shell::menu::remove_item(*menu, *c).error().code, shell::ErrorCode::NotFound);
}

TEST(MenuTree, RefusesWhatWouldNotBeAMenu) {
    auto menu = item(ItemKind::Menu, "m");
    auto other_menu = item(ItemKind::Menu, "m2");
    auto outer = item(ItemKind::Submenu, "outer");
    auto inner = item(ItemKind::Submenu, "inner");
    auto leaf = item(ItemKind::Normal, "leaf");
    ASSERT_TRUE(add_items(*outer, {inner}, Place::End));
    ASSERT_TRUE(add_items(*menu, {outer}, Place::End));

    struct Case {
        const char* name;
        std::shared_ptr<MenuItem> into;
        std::shared_ptr<MenuItem> item;
    };
    const Case cases[] = {
        {"an item holds nothing", leaf, item(ItemKind::Normal, "x")},
        {"a menu does not nest", menu, other_menu},
        {"a submenu into itself", outer, outer},
        {"a submenu into its own submenu", inner, outer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = c.into->children.size();
        auto added = add_items(*c.into, {leaf, c.item}, Place::End);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().code, shell::ErrorCode::BadArgument);
        EXPECT_EQ(c.into->children.size(), before);  // nothing of the list went in
    }
}

TEST(MenuTree, ViewCarriesEachKindAndLeadsBackToItems) {
    auto menu = item(ItemKind::Menu, "m");
    auto sub = item(ItemKind::Submenu, "sub");
    sub->text = "&More";
    auto check = item(ItemKind::Check, "check");
    check->checked = true;
    check->enabled = false;
    auto icon = item(ItemKind::Icon, "icon");
    icon->icon = std::make_shared<const shell::Image>(shell::Image{1, 1, {1, 2, 3, 4}});
    auto copy = item(ItemKind::Predefined, "copy");
    copy->action = shell::PredefinedAction::Copy;
    ASSERT_TRUE(add_items(*sub, {check, icon}, Place::End));
    ASSERT_TRUE(add_items(*menu, {sub, item(ItemKind::Separator, ""), copy}, Place::End));

    shell::menu::KeyMap keys;
    auto view = shell::menu::make_view(*menu, {"name", "1.0"}, keys);
    ASSERT_EQ(view.entries.size(), 3u);
    EXPECT_EQ(view.entries[0].kind, shell::MenuEntry::Kind::Submenu);
    EXPECT_EQ(view.entries[0].text, "&More");
    ASSERT_EQ(view.entries[0].children.size(), 2u);
    const auto& shown_check = view.entries[0].children[0];
    EXPECT_EQ(shown_check.kind, shell::MenuEntry::Kind::Check);
    EXPECT_TRUE(shown_check.checked);
    EXPECT_FALSE(shown_check.enabled);
    ASSERT_TRUE(view.entries[0].children[1].icon);
    EXPECT_EQ(view.entries[0].children[1].icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(view.entries[1].kind, shell::MenuEntry::Kind::Separator);
    EXPECT_EQ(view.entries[2].kind, shell::MenuEntry::Kind::Predefined);
    EXPECT_EQ(view.about.name, "name");
    EXPECT_EQ(keys.at(shown_check.key).lock(), check);
}

TEST(MenuTree, SharedSubmenusCostOnceToSearchAndAreBoundedInViews) {
    // Forty levels, each holding the next level twice: 2^40 paths, one search.
    auto menu = item(ItemKind::Menu, "m");
    auto below = item(ItemKind::Submenu, "level-40");
    ASSERT_TRUE(add_items(*below, {item(ItemKind::Normal, "deep")}, Place::End));
    for (int level = 39; level >= 1; --level) {
        auto above = item(ItemKind::Submenu, "level-" + std::to_string(level));
        ASSERT_TRUE(add_items(*above, {below, below}, Place::End));
        below = above;
    }
    ASSERT_TRUE(add_items(*menu, {below}, Place::End));
    EXPECT_EQ(shell::menu::find_by_id(*menu, "deep")->id, "deep");
    EXPECT_EQ(shell::menu::find_by_id(*menu, "absent"), nullptr);

    shell::menu::KeyMap keys;
    auto view = shell::menu::make_view(*menu, {}, keys);
    std::size_t entries = 0;
    auto count = [&](auto& self, const std::vector<shell::MenuEntry>& list) -> void {
        for (const auto& entry : list) {
            ++entries;
            self(self, entry.children);
        }
    };
    count(count, view.entries);
    EXPECT_LE(entries, 4096u);
}

}  // namespace
