#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "build_settings.h"
#include "context/grant_resolution.h"
#include "context/manifests.h"
#include "context/permissions.h"

namespace {

// The command names the application grants, by module, written down from the
// design: every one has a single local entry except webview's print.
struct ModuleGrants {
    const char* module;
    std::vector<const char*> commands;
};

const std::vector<ModuleGrants> k_expected_grants = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "toolkit_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "print", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
      "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

struct ExpectedEntry {
    std::string name;
    bool local;
};

std::vector<ExpectedEntry> expected_entries() {
    std::vector<ExpectedEntry> entries;
    for (const auto& module : k_expected_grants) {
        for (const char* command : module.commands) {
            std::string name = std::string("plugin:") + module.module + "|" + command;
            entries.push_back({name, true});
            if (name == "plugin:webview|print") entries.push_back({name, false});
        }
    }
    return entries;
}

std::string service_pattern() { return std::string(mirodel::settings::k_service_url) + "*"; }

TEST(GrantTable, EqualsTheDesignedTableEntryForEntry) {
    const auto table = mirodel::make_grant_table();
    const auto expected = expected_entries();
    ASSERT_EQ(expected.size(), 94u);

    std::vector<std::pair<std::string, const shell::GrantEntry*>> actual;
    for (const auto& [name, entries] : table)
        for (const auto& entry : entries) actual.emplace_back(name, &entry);
    ASSERT_EQ(table.size(), 93u);
    ASSERT_EQ(actual.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name + (expected[i].local ? " (local)" : " (remote)"));
        EXPECT_EQ(actual[i].first, expected[i].name);
        const auto& entry = *actual[i].second;
        EXPECT_FALSE(entry.scope.has_value());
        ASSERT_EQ(entry.windows.size(), 1u);
        EXPECT_EQ(entry.windows[0].source(), "main");
        EXPECT_TRUE(entry.webviews.empty());
        if (expected[i].local) {
            EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(entry.context));
        } else {
            const auto* remote = std::get_if<shell::RemoteContext>(&entry.context);
            ASSERT_NE(remote, nullptr);
            EXPECT_EQ(remote->pattern_source, service_pattern());
            ASSERT_NE(remote->pattern, nullptr) << "the remote pattern did not compile";
            EXPECT_EQ(remote->pattern->protocol(), "https");
            EXPECT_EQ(remote->pattern->hostname(), mirodel::settings::k_service_host);
            EXPECT_EQ(remote->pattern->pathname(), "/*");
        }
    }
}

TEST(GrantTable, KeysAreInByteOrder) {
    const auto table = mirodel::make_grant_table();
    std::vector<std::string> keys;
    for (const auto& [name, entries] : table) keys.push_back(name);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_LT(keys[i - 1].compare(keys[i]), 0);
    }
}

TEST(GrantTable, AuthorityCarriesNoRefusalsOrApplicationCommandGrants) {
    const auto authority = mirodel::make_authority();
    EXPECT_EQ(authority.allowed().size(), 93u);
    EXPECT_TRUE(authority.denied().empty());
    EXPECT_EQ(authority.app_commands(), shell::AppCommandsNeedGrant::No);
    EXPECT_EQ(authority.manifests().size(), 11u);
}

TEST(GrantTable, EveryRemoteEntrySharesOneCompiledPattern) {
    const auto table = mirodel::make_grant_table();
    std::set<const shell::url_pattern::UrlPattern*> patterns;
    for (const auto& [name, entries] : table)
        for (const auto& entry : entries)
            if (const auto* remote = std::get_if<shell::RemoteContext>(&entry.context))
                patterns.insert(remote->pattern.get());
    EXPECT_EQ(patterns.size(), 1u);
}

// The resolver, on its own: each rule alone and a few fixture manifests.
std::vector<mirodel::ResolvedGrant> resolve(std::span<const mirodel::CapabilityRule> rules,
                                            std::span<const mirodel::ManifestData> manifests, bool* ok = nullptr) {
    auto counted = mirodel::resolve_rules(rules, manifests, nullptr, 0);
    std::vector<mirodel::ResolvedGrant> out(counted.count);
    auto written = mirodel::resolve_rules(rules, manifests, out.data(), out.size());
    if (ok) *ok = written.ok;
    return out;
}

TEST(GrantResolution, CoreDefaultGrantsNinetyTwoDistinctCommandsWithoutPrint) {
    bool ok = false;
    auto grants = resolve(std::span(mirodel::k_capability_rules).first(1), mirodel::k_manifests, &ok);
    ASSERT_TRUE(ok);
    std::set<std::string> names;
    for (const auto& grant : grants) {
        EXPECT_TRUE(grant.is_local());
        names.insert(std::string(grant.module) + "|" + std::string(grant.command));
    }
    EXPECT_EQ(grants.size(), 92u);
    EXPECT_EQ(names.size(), 92u);
    EXPECT_FALSE(names.contains("webview|print"));
    // Resolution order follows core:default: the path module's set comes first.
    ASSERT_FALSE(grants.empty());
    EXPECT_EQ(grants.front().module, "path");
    EXPECT_EQ(grants.front().command, "resolve_directory");
    EXPECT_EQ(grants.back().module, "tray");
    EXPECT_EQ(grants.back().command, "set_show_menu_on_left_click");
}

TEST(GrantResolution, ServicePrintGivesALocalThenARemoteEntry) {
    bool ok = false;
    auto grants = resolve(std::span(mirodel::k_capability_rules).subspan(1), mirodel::k_manifests, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(grants.size(), 2u);
    EXPECT_EQ(grants[0].module, "webview");
    EXPECT_EQ(grants[0].command, "print");
    EXPECT_TRUE(grants[0].is_local());
    EXPECT_EQ(grants[1].remote_pattern, service_pattern());
}

namespace fixture {
using namespace std::string_view_literals;
constexpr std::array k_alpha_commands = {"new"sv, "set_name"sv};
constexpr std::array k_beta_commands = {"new"sv, "run"sv};
constexpr std::array k_alpha_default = {"allow-new"sv, "deny-set-name"sv, "core:beta:allow-run"sv};
constexpr std::array k_beta_default = {"allow-new"sv};
constexpr std::array k_both_defaults = {"core:alpha:default"sv, "core:beta:default"sv};
constexpr std::array<mirodel::ManifestData, 3> k_manifests = {{
    {"core", {}, k_both_defaults, {}},
    {"core:alpha", k_alpha_commands, k_alpha_default, {}},
    {"core:beta", k_beta_commands, k_beta_default, {}},
}};
constexpr std::array k_window = {"main"sv};
constexpr std::array k_core_default = {"core:default"sv};
constexpr std::array k_unknown = {"core:alpha:allow-fly"sv};
constexpr std::array k_bare = {"allow-new"sv};
}  // namespace fixture

TEST(GrantResolution, MembersBelongToTheirSetsModuleAndDenyPermissionsGrantNothing) {
    const mirodel::CapabilityRule rules[] = {{"r", fixture::k_window, {}, true, {}, fixture::k_core_default}};
    bool ok = false;
    auto grants = resolve(rules, fixture::k_manifests, &ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> names;
    for (const auto& grant : grants) names.push_back(std::string(grant.module) + "|" + std::string(grant.command));
    // The same identifier allow-new stands in both modules; deny-set-name adds nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha|new", "beta|run", "beta|new"}));
}

TEST(GrantResolution, UnknownOrUnqualifiedReferencesFail) {
    const mirodel::CapabilityRule unknown[] = {{"r", fixture::k_window, {}, true, {}, fixture::k_unknown}};
    const mirodel::CapabilityRule bare[] = {{"r", fixture::k_window, {}, true, {}, fixture::k_bare}};
    bool ok = true;
    resolve(unknown, fixture::k_manifests, &ok);
    EXPECT_FALSE(ok);
    ok = true;
    resolve(bare, fixture::k_manifests, &ok);
    EXPECT_FALSE(ok);
}

TEST(GrantResolution, SortKeepsResolutionOrderWithinAName) {
    std::array<mirodel::ResolvedGrant, 4> entries = {{
        {"b", "x", {}, {}, "second"},
        {"a", "y", {}, {}, {}},
        {"b", "x", {}, {}, {}},
        {"a", "y", {}, {}, "later"},
    }};
    mirodel::sort_by_name(entries);
    EXPECT_EQ(entries[0].module, "a");
    EXPECT_TRUE(entries[0].is_local());
    EXPECT_EQ(entries[1].remote_pattern, "later");
    EXPECT_EQ(entries[2].remote_pattern, "second");
    EXPECT_TRUE(entries[3].is_local());
    EXPECT_EQ(mirodel::count_names(entries), 2u);
}

}  // namespace
