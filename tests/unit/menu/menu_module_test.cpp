#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "context/permissions.h"
#include "documents.h"
#include "events.h"
#include "resources.h"
#include "unit/support/app_fixture.h"

namespace {

using nlohmann::json;
using enum shell::ErrorCode;
using test_support::FakeBackend;

// One document of the service's page in window `main`.
constexpr std::string_view k_document = "0123456789abcdef0123456789abcdef";

struct MenuPage {
    shell::AppHandle app = test_support::make_app();
    shell::url::Url page = *shell::url::parse(test_support::service_page());
    const shell::DocumentRef document{"main", std::string(k_document)};

    MenuPage() { app.state()->windows.push_back("main"); }
    FakeBackend& backend() { return static_cast<FakeBackend&>(*app.state()->backend); }

    // As the bridge hands it on: the arguments parsed from JSON text.
    test_support::Answer call(std::string_view command, const json& args = json::object(),
                              std::string_view document = k_document) {
        return test_support::call(app, "plugin:menu|" + std::string(command), page, json::parse(args.dump()),
                                  "main", "main", document);
    }
    std::uint64_t make(const json& args) {
        auto answer = call("new", args);
        EXPECT_FALSE(answer.error) << answer.value.dump();
        return answer.value.value("rid", std::uint64_t{0});
    }
    // The callbacks queued for the document since the last look.
    std::vector<json> callbacks() {
        json answer;
        app.state()->events->poll(document, page.origin(), false,
                                  [&](json value) { answer = std::move(value); });
        std::vector<json> out;
        for (const auto& item : answer.value("items", json::array())) {
            EXPECT_EQ(item["kind"], "callback");
            out.push_back(json{{"handler", item["handler"]}, {"payload", item["payload"]}});
        }
        return out;
    }
};

TEST(MenuModule, BuildsAndReadsBackATree) {
    MenuPage page;
    auto menu = page.make({{"kind", "menu"}});
    auto open = page.make({{"id", "open"}, {"text", "&Open"}, {"accelerator", "CmdOrCtrl+O"}});
    auto sub = page.make({{"kind", "submenu"}, {"id", "recent"}, {"text", "Recent"}});
    auto first = page.make({{"id", "first"}, {"text", "First"}});
    auto sep = page.make({{"kind", "separator"}});
    EXPECT_FALSE(page.call("append", {{"rid", sub}, {"items", first}}).error);
    EXPECT_FALSE(page.call("append", {{"rid", menu}, {"items", {open, sub}}}).error);
    EXPECT_FALSE(page.call("insert", {{"rid", menu}, {"items", {sep}}, {"position", 1}}).error);

    auto items = page.call("items", {{"rid", menu}});
    EXPECT_EQ(items.value,
              json::parse(R"([{"rid":)" + std::to_string(open) + R"(,"id":"open","kind":"normal"},
        {"rid":)" + std::to_string(sep) +
                          R"(,"id":"","kind":"separator"},
        {"rid":)" + std::to_string(sub) +
                          R"(,"id":"recent","kind":"submenu"}])"));
    EXPECT_EQ(page.call("get", {{"rid", menu}, {"id", "first"}}).value["rid"], first);
    EXPECT_EQ(page.call("get", {{"rid", menu}, {"id", "none"}}).value, nullptr);
    EXPECT_EQ(page.call("text", {{"rid", open}}).value, "&Open");
    EXPECT_FALSE(page.call("set_text", {{"rid", open}, {"text", "Open…"}}).error);
    EXPECT_EQ(page.call("text", {{"rid", open}}).value, "Open…");
    EXPECT_EQ(page.call("remove_at", {{"rid", menu}, {"position", 1}}).value["rid"], sep);
    EXPECT_EQ(page.call("remove_at", {{"rid", menu}, {"position", 7}}).value, nullptr);
    EXPECT_FALSE(page.call("remove", {{"rid", menu}, {"item", open}}).error);
    EXPECT_EQ(page.call("remove", {{"rid", menu}, {"item", open}}).error, NotFound);
    EXPECT_EQ(page.call("items", {{"rid", menu}}).value.size(), 1u);
}

TEST(MenuModule, ArgumentErrors) {
    MenuPage page;
    auto menu = page.make({{"kind", "menu"}});
    auto item = page.make({{"text", "Item"}});
    auto check = page.make({{"kind", "check"}, {"checked", true}});
    auto separator = page.make({{"kind", "separator"}});
    struct Case {
        const char* command;
        json args;
        shell::ErrorCode want;
    };
    const Case cases[] = {
        {"new", {{"kind", "window"}}, BadArgument},
        {"new", {{"kind", 3}}, BadArgument},
        {"new", {{"kind", "predefined"}}, BadArgument},
        {"new", {{"kind", "predefined"}, {"predefined", "print"}}, BadArgument},
        {"new", {{"kind", "normal"}, {"checked", true}}, BadArgument},
        {"new", {{"kind", "separator"}, {"text", "x"}}, BadArgument},
        {"new", {{"accelerator", "Ctrl+Nothing"}}, BadArgument},
        {"new", {{"accelerator", 5}}, BadArgument},
        {"new", {{"kind", "icon"}, {"icon", item}}, BadArgument},  // not an image
        {"new", {{"kind", "icon"}, {"icon", 999999}}, NotFound},
        {"new", {{"text", std::string(1025, 'x')}}, BadArgument},
        {"new", {{"kind", "normal"}, {"items", {item}}}, BadArgument},
        {"append", {{"rid", menu}}, BadArgument},
        {"append", {{"rid", menu}, {"items", "one"}}, BadArgument},
        {"append", {{"rid", menu}, {"items", {item, 424242}}}, NotFound},
        {"append", {{"rid", item}, {"items", {check}}}, BadArgument},
        {"append", {{"rid", menu}, {"items", {menu}}}, BadArgument},
        {"insert", {{"rid", menu}, {"items", {item}}, {"position", 3}}, BadArgument},
        {"insert", {{"rid", menu}, {"items", {item}}, {"position", -1}}, BadArgument},
        {"text", {{"rid", separator}}, BadArgument},
        {"text", {}, BadArgument},
        {"text", {{"rid", "1"}}, BadArgument},
        {"text", {{"rid", 1.5}}, BadArgument},
        {"text", {{"rid", 5000000000}}, NotFound},
        {"text", {{"rid", 1e300}}, BadArgument},
        {"is_checked", {{"rid", item}}, BadArgument},
        {"set_checked", {{"rid", check}, {"checked", "yes"}}, BadArgument},
        {"set_enabled", {{"rid", separator}, {"enabled", false}}, BadArgument},
        {"set_accelerator", {{"rid", item}, {"accelerator", "Ctrl+"}}, BadArgument},
        {"set_accelerator", {{"rid", separator}, {"accelerator", "Ctrl+K"}}, BadArgument},
        {"set_icon", {{"rid", item}, {"icon", nullptr}}, BadArgument},
        {"popup", {{"rid", item}}, BadArgument},
        {"popup", {{"rid", menu}, {"at", {{"x", 1}}}}, BadArgument},
        {"popup", {{"rid", menu}, {"window", "other"}}, NotFound},
        {"set_as_window_menu", {{"rid", check}}, BadArgument},
        {"set_as_app_menu", {{"rid", separator}}, BadArgument},
        {"set_as_help_menu_for_nsapp", {{"rid", menu}}, Unsupported},
        {"set_as_windows_menu_for_nsapp", {{"rid", menu}}, Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        auto answer = page.call(c.command, c.args);
        EXPECT_EQ(answer.error, c.want) << answer.value.dump();
        EXPECT_TRUE(answer.value.is_string());
    }
    // The refusals changed nothing.
    EXPECT_EQ(page.call("items", {{"rid", menu}}).value, json::array());
    EXPECT_EQ(page.call("is_checked", {{"rid", check}}).value, true);
    EXPECT_TRUE(page.backend().popups.empty());
}

TEST(MenuModule, PopupShowsTheTreeAndActivationsReachThePage) {
    MenuPage page;
    auto menu = page.make({{"kind", "menu"}, {"handler", 7}});
    auto edit = page.make({{"id", "edit"}, {"text", "Edit booking"}, {"enabled", false}, {"handler", 9}});
    auto flag = page.make({{"kind", "check"}, {"id", "flag"}, {"text", "Flagged"}});
    auto copy = page.make({{"kind", "predefined"}, {"predefined", "copy"}});
    ASSERT_FALSE(page.call("append", {{"rid", menu}, {"items", {edit, flag, copy}}}).error);

    ASSERT_FALSE(page.call("popup", {{"rid", menu}, {"at", {{"x", 40}, {"y", 25.5}}}}).error);
    ASSERT_EQ(page.backend().popups.size(), 1u);
    auto& shown = page.backend().popups[0];
    EXPECT_EQ(shown.window, "main");
    ASSERT_TRUE(shown.at);
    EXPECT_EQ(shown.at->y, 25.5);
    ASSERT_EQ(shown.menu.entries.size(), 3u);
    EXPECT_FALSE(shown.menu.entries[0].enabled);
    EXPECT_EQ(shown.menu.entries[2].kind, shell::MenuEntry::Kind::Predefined);
    EXPECT_EQ(shown.menu.about.name, "ハルモリ");

    // The check item flips before the page hears of it, each time.
    shown.on_activate(shown.menu.entries[1].key);
    shown.on_activate(shown.menu.entries[1].key);
    shown.on_activate(shown.menu.entries[0].key);
    shown.on_activate(987654321);  // no entry of this menu
    // The flag has no handler of its own, so the menu's hears it.
    auto heard = page.callbacks();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0],
              (json{{"handler", 7}, {"payload", {{"rid", flag}, {"id", "flag"}, {"checked", true}}}}));
    EXPECT_EQ(heard[1],
              (json{{"handler", 7}, {"payload", {{"rid", flag}, {"id", "flag"}, {"checked", false}}}}));
    EXPECT_EQ(heard[2], (json{{"handler", 9}, {"payload", {{"rid", edit}, {"id", "edit"}}}}));
    EXPECT_EQ(page.call("is_checked", {{"rid", flag}}).value, false);

    // Without a place, the menu opens at the pointer.
    ASSERT_FALSE(page.call("popup", {{"rid", menu}}).error);
    EXPECT_FALSE(page.backend().popups.back().at);
}

TEST(MenuModule, WindowMenuFollowsChangesAndCanBeReplaced) {
    MenuPage page;
    auto bar = page.make({{"kind", "menu"}, {"handler", 3}});
    auto file = page.make({{"kind", "submenu"}, {"text", "&File"}});
    auto save = page.make({{"id", "save"}, {"text", "Save"}, {"accelerator", "Ctrl+S"}});
    ASSERT_FALSE(page.call("append", {{"rid", file}, {"items", save}}).error);
    ASSERT_FALSE(page.call("append", {{"rid", bar}, {"items", file}}).error);
    auto unrelated = page.make({{"text", "elsewhere"}});

    EXPECT_EQ(page.call("set_as_window_menu", {{"rid", bar}}).value, nullptr);
    auto& shown = page.backend().bars.at("main");
    ASSERT_TRUE(shown.menu);
    ASSERT_EQ(shown.menu->entries.at(0).children.at(0).text, "Save");
    EXPECT_EQ(shown.menu->entries[0].children[0].accelerator,
              (shell::Accelerator{shell::KeyModifier::Control, "S"}));

    // A change to an item of the bar shows at once; one elsewhere does not touch it.
    int updates = page.backend().bar_updates;
    ASSERT_FALSE(page.call("set_text", {{"rid", save}, {"text", "Save all"}}).error);
    EXPECT_EQ(page.backend().bar_updates, updates + 1);
    EXPECT_EQ(page.backend().bars.at("main").menu->entries[0].children[0].text, "Save all");
    ASSERT_FALSE(page.call("set_text", {{"rid", unrelated}, {"text", "still elsewhere"}}).error);
    EXPECT_EQ(page.backend().bar_updates, updates + 1);

    // The accelerator goes through the same activation as a click.
    auto key = page.backend().bars.at("main").menu->entries[0].children[0].key;
    page.backend().bars.at("main").on_activate(key);
    auto heard = page.callbacks();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0]["payload"]["id"], "save");

    auto other = page.make({{"kind", "menu"}});
    EXPECT_EQ(page.call("set_as_window_menu", {{"rid", other}}).value, bar);
    EXPECT_EQ(page.call("set_as_app_menu", {{"rid", bar}}).value, nullptr);
    EXPECT_EQ(page.backend().bars.at("main").menu->entries.size(), 1u);
}

TEST(MenuModule, DefaultMenuHoldsFileEditHelp) {
    MenuPage page;
    auto made = page.call("create_default");
    ASSERT_FALSE(made.error) << made.value.dump();
    auto items = page.call("items", {{"rid", made.value["rid"]}}).value;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["id"], "file");
    EXPECT_EQ(items[1]["id"], "edit");
    EXPECT_EQ(items[2]["id"], "help");
    auto edit = page.call("items", {{"rid", items[1]["rid"]}}).value;
    std::vector<std::string> ids;
    for (const auto& item : edit) ids.push_back(item["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"undo", "redo", "", "cut", "copy", "paste", "", "select_all"}));
    EXPECT_EQ(page.call("get", {{"rid", made.value["rid"]}, {"id", "about"}}).value["kind"], "predefined");
}

TEST(MenuModule, ResourcesBelongToTheirDocument) {
    MenuPage page;
    auto menu = page.make({{"kind", "menu"}});
    auto kept = page.make({{"text", "kept"}});
    auto closed = page.make({{"text", "closed"}});
    ASSERT_FALSE(page.call("append", {{"rid", menu}, {"items", {kept, closed}}}).error);

    // Another document of the same page and origin cannot see them.
    constexpr std::string_view other = "ffffffffffffffffffffffffffffffff";
    auto foreign = page.call("text", {{"rid", kept}}, other);
    EXPECT_EQ(foreign.error, NotFound);
    EXPECT_EQ(foreign.value, "resource " + std::to_string(kept) + " not found");
    EXPECT_EQ(page.call("append", {{"rid", menu}, {"items", kept}}, other).error, NotFound);
    EXPECT_EQ(page.call("new", {{"kind", "menu"}}, "").error, BadArgument);  // no document at all

    auto close = test_support::call(page.app, "plugin:resources|close", page.page,
                                    json::parse(json{{"id", closed}}.dump()), "main", "main", k_document);
    ASSERT_FALSE(close.error) << close.value.dump();
    EXPECT_EQ(page.call("text", {{"rid", closed}}).error, NotFound);
    // The menu still shows the closed item, which no longer has an id.
    auto items = page.call("items", {{"rid", menu}}).value;
    EXPECT_EQ(items[0]["rid"], kept);
    EXPECT_EQ(items[1]["rid"], nullptr);

    // The document goes: its resources and its menu bar with it.
    ASSERT_FALSE(page.call("set_as_window_menu", {{"rid", menu}}).error);
    ASSERT_TRUE(page.backend().bars.at("main").menu);
    shell::forget_documents(*page.app.state(), "main");
    EXPECT_EQ(page.call("items", {{"rid", menu}}).error, NotFound);
    EXPECT_FALSE(page.backend().bars.at("main").menu);
}

TEST(MenuModule, CapOnResourcesPerPage) {
    MenuPage page;
    for (std::size_t i = 0; i < shell::k_max_resources_per_document; ++i) {
        auto answer = page.call("new", {{"kind", "separator"}});
        ASSERT_FALSE(answer.error) << i;
    }
    auto over = page.call("new", {{"kind", "separator"}});
    EXPECT_EQ(over.error, TooLarge);
    EXPECT_EQ(page.call("create_default").error, TooLarge);
}

}  // namespace

// Every image and menu command that the application grants is carried out:
// called with ids of a live menu, item and image, none answers "not available".
TEST(MenuModule, NoGrantedImageOrMenuCommandIsLeftUnavailable) {
    MenuPage page;
    page.backend().decoded = shell::Image{1, 1, {1, 2, 3, 4}};
    // As the bridge hands them on: parsed from JSON text.
    auto call = [&](const std::string& name, const json& args) {
        return test_support::call(page.app, name, page.page, json::parse(args.dump()), "main", "main",
                                  k_document);
    };
    auto image = call("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
    ASSERT_FALSE(image.error) << image.value.dump();
    std::size_t checked = 0;
    for (const auto& [name, entries] : mirodel::make_grant_table()) {
        auto parts = shell::split_command_name(name);
        if (parts.module != "image" && parts.module != "menu") continue;
        // Fresh ones each time: a command may close, move or replace them.
        auto menu = page.make({{"kind", "menu"}});
        auto item = page.make({{"kind", "check"}, {"id", "x"}, {"text", "X"}});
        json args = {{"rid", parts.module == "image" ? image.value : json(menu)},
                     {"items", {item}},
                     {"item", item},
                     {"position", 0},
                     {"id", "x"},
                     {"text", "t"},
                     {"enabled", true},
                     {"accelerator", "F5"},
                     {"rgba", {1, 2, 3, 4}},
                     {"width", 1},
                     {"height", 1},
                     {"bytes", {0x89, 'P', 'N', 'G'}},
                     {"path", "/nonexistent.png"}};
        SCOPED_TRACE(name);
        auto answer = call(name, args);
        EXPECT_NE(answer.error, NotAvailable) << answer.value.dump();
        ++checked;
    }
    EXPECT_EQ(checked, 5u + 22);
}
