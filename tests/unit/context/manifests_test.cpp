#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "context/manifests.h"

namespace {

using Strings = std::vector<std::string>;

TEST(Manifests, MapHoldsElevenKeysInOrder) {
    const auto manifests = mirodel::make_manifests();
    Strings keys;
    for (const auto& [key, manifest] : manifests) keys.push_back(key);
    EXPECT_EQ(keys, (Strings{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                             "core:resources", "core:tray", "core:webview", "core:window", "opener"}));
}

TEST(Manifests, BuiltInModulesHaveTheirCounts) {
    struct Case {
        const char* key;
        std::size_t commands, permissions, default_members;
    };
    const Case cases[] = {
        {"core:app", 16, 32, 8},       {"core:event", 4, 8, 4},     {"core:image", 5, 10, 5},
        {"core:menu", 22, 44, 22},     {"core:path", 8, 16, 8},     {"core:resources", 1, 2, 1},
        {"core:tray", 12, 24, 12},     {"core:webview", 18, 36, 4}, {"core:window", 79, 158, 28},
    };
    const auto manifests = mirodel::make_manifests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto& manifest = manifests.at(c.key);
        std::set<std::string> commands;
        for (const auto& [identifier, permission] : manifest.permissions) {
            EXPECT_EQ(identifier, permission.identifier);
            // Each permission allows or denies exactly one command and carries no scope.
            EXPECT_EQ(permission.commands_allowed.size() + permission.commands_denied.size(), 1u) << identifier;
            EXPECT_FALSE(permission.scope_allowed.has_value()) << identifier;
            EXPECT_FALSE(permission.scope_denied.has_value()) << identifier;
            EXPECT_FALSE(permission.description.has_value()) << identifier;
            for (const auto& command : permission.commands_allowed) commands.insert(command);
            for (const auto& command : permission.commands_denied) commands.insert(command);
        }
        EXPECT_EQ(commands.size(), c.commands);
        EXPECT_EQ(manifest.permissions.size(), c.permissions);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        EXPECT_EQ(manifest.default_set->members.size(), c.default_members);
    }
}

TEST(Manifests, RuleNamesPermissionsAfterTheirCommand) {
    struct Case {
        const char* key;
        const char* identifier;
        Strings allowed, denied;
    };
    const Case cases[] = {
        {"core:menu", "allow-remove-at", {"remove_at"}, {}},
        {"core:menu", "deny-remove-at", {}, {"remove_at"}},
        {"core:window", "allow-set-title", {"set_title"}, {}},
        {"core:window", "deny-start-resize-dragging", {}, {"start_resize_dragging"}},
        {"core:app", "allow-toolkit-version", {"toolkit_version"}, {}},
        {"core:webview", "allow-print", {"print"}, {}},
        {"core:image", "allow-new", {"new"}, {}},
        {"core:tray", "allow-new", {"new"}, {}},
    };
    const auto manifests = mirodel::make_manifests();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ":" + c.identifier);
        const auto& permissions = manifests.at(c.key).permissions;
        auto found = permissions.find(c.identifier);
        ASSERT_NE(found, permissions.end());
        EXPECT_EQ(found->second.commands_allowed, c.allowed);
        EXPECT_EQ(found->second.commands_denied, c.denied);
    }
}

TEST(Manifests, DefaultSetsListTheirMembersInOrder) {
    const auto manifests = mirodel::make_manifests();
    EXPECT_FALSE(manifests.at("core").default_set->members.empty());
    EXPECT_TRUE(manifests.at("core").permissions.empty());
    EXPECT_EQ(manifests.at("core").default_set->members,
              (Strings{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                       "core:tray:default"}));
    EXPECT_EQ(manifests.at("core:app").default_set->members,
              (Strings{"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier",
                       "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                       "allow-supports-multiple-windows"}));
    EXPECT_EQ(manifests.at("core:webview").default_set->members,
              (Strings{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                       "allow-internal-toggle-devtools"}));

    // Every member of a built-in default set is a permission of its own manifest.
    for (const auto& [key, manifest] : manifests) {
        if (key == "core" || key == "opener") continue;
        for (const auto& member : manifest.default_set->members) {
            SCOPED_TRACE(key + ":" + member);
            EXPECT_TRUE(manifest.permissions.contains(member));
        }
    }
}

TEST(Manifests, OpenerHasSevenPermissionsAndTheDefaultUrlScope) {
    const auto manifests = mirodel::make_manifests();
    const auto& opener = manifests.at("opener");
    ASSERT_TRUE(opener.default_set.has_value());
    EXPECT_EQ(opener.default_set->members,
              (Strings{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));

    struct Case {
        const char* identifier;
        Strings allowed, denied;
    };
    const Case cases[] = {
        {"allow-default-urls", {}, {}},
        {"allow-open-path", {"open_path"}, {}},
        {"allow-open-url", {"open_url"}, {}},
        {"allow-reveal-item-in-dir", {"reveal_item_in_dir"}, {}},
        {"deny-open-path", {}, {"open_path"}},
        {"deny-open-url", {}, {"open_url"}},
        {"deny-reveal-item-in-dir", {}, {"reveal_item_in_dir"}},
    };
    ASSERT_EQ(opener.permissions.size(), std::size(cases));
    auto it = opener.permissions.begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(it->first, c.identifier);
        EXPECT_EQ(it->second.commands_allowed, c.allowed);
        EXPECT_EQ(it->second.commands_denied, c.denied);
        EXPECT_FALSE(it->second.scope_denied.has_value());
        EXPECT_EQ(it->second.scope_allowed.has_value(), it->first == "allow-default-urls");
        ++it;
    }

    const auto& scope = opener.permissions.at("allow-default-urls").scope_allowed;
    ASSERT_TRUE(scope.has_value());
    std::vector<nlohmann::json> want;
    for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"})
        want.push_back(nlohmann::json::object({{"url", url}}));
    EXPECT_EQ(*scope, want);
}

}  // namespace
