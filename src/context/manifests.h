#pragma once

// The permission manifests of the shell's command modules, as compile-time
// data. A built-in module's manifest follows one rule: for each of its
// commands an "allow-" and a "deny-" permission, named after the command with
// "_" written as "-", plus its default set. The `core` manifest holds only a
// default set that gathers the nine built-in ones; the opener's permissions
// are listed one by one.

#include <array>
#include <span>
#include <string_view>

#include "shell/authority.h"
#include "shell/module_commands.h"

namespace mirodel {

using namespace std::string_view_literals;

// A permission written out by hand.
struct PermissionData {
    std::string_view identifier;
    std::span<const std::string_view> allowed;
    std::span<const std::string_view> denied;
    // Each value becomes the scope object {"url": value}.
    std::span<const std::string_view> scope_allowed_urls;
};

struct ManifestData {
    std::string_view key;
    // Commands whose allow-/deny- pair the rule generates.
    std::span<const std::string_view> commands;
    // Members of the default set, in order; a manifest without one lists none.
    std::span<const std::string_view> default_set;
    std::span<const PermissionData> permissions;
};

namespace manifest_data {

inline constexpr std::array k_core_default = {
    "core:path:default"sv, "core:event:default"sv, "core:window:default"sv,
    "core:webview:default"sv, "core:app:default"sv, "core:image:default"sv,
    "core:resources:default"sv, "core:menu:default"sv, "core:tray:default"sv,
};

inline constexpr std::array k_app_default = {
    "allow-version"sv, "allow-name"sv, "allow-toolkit-version"sv, "allow-identifier"sv,
    "allow-bundle-type"sv, "allow-register-listener"sv, "allow-remove-listener"sv,
    "allow-supports-multiple-windows"sv,
};

inline constexpr std::array k_event_default = {"allow-listen"sv, "allow-unlisten"sv, "allow-emit"sv, "allow-emit-to"sv};

inline constexpr std::array k_image_default = {
    "allow-new"sv, "allow-from-bytes"sv, "allow-from-path"sv, "allow-rgba"sv, "allow-size"sv,
};

inline constexpr std::array k_menu_default = {
    "allow-new"sv, "allow-append"sv, "allow-prepend"sv, "allow-insert"sv, "allow-remove"sv,
    "allow-remove-at"sv, "allow-items"sv, "allow-get"sv, "allow-popup"sv, "allow-create-default"sv,
    "allow-set-as-app-menu"sv, "allow-set-as-window-menu"sv, "allow-text"sv, "allow-set-text"sv,
    "allow-is-enabled"sv, "allow-set-enabled"sv, "allow-set-accelerator"sv,
    "allow-set-as-windows-menu-for-nsapp"sv, "allow-set-as-help-menu-for-nsapp"sv,
    "allow-is-checked"sv, "allow-set-checked"sv, "allow-set-icon"sv,
};

inline constexpr std::array k_path_default = {
    "allow-resolve-directory"sv, "allow-resolve"sv, "allow-normalize"sv, "allow-join"sv,
    "allow-dirname"sv, "allow-extname"sv, "allow-basename"sv, "allow-is-absolute"sv,
};

inline constexpr std::array k_resources_default = {"allow-close"sv};

inline constexpr std::array k_tray_default = {
    "allow-new"sv, "allow-get-by-id"sv, "allow-remove-by-id"sv, "allow-set-icon"sv,
    "allow-set-menu"sv, "allow-set-tooltip"sv, "allow-set-title"sv, "allow-set-visible"sv,
    "allow-set-temp-dir-path"sv, "allow-set-icon-as-template"sv,
    "allow-set-icon-with-as-template"sv, "allow-set-show-menu-on-left-click"sv,
};

inline constexpr std::array k_webview_default = {
    "allow-get-all-webviews"sv, "allow-webview-position"sv, "allow-webview-size"sv,
    "allow-internal-toggle-devtools"sv,
};

inline constexpr std::array k_window_default = {
    "allow-get-all-windows"sv, "allow-scale-factor"sv, "allow-inner-position"sv,
    "allow-outer-position"sv, "allow-inner-size"sv, "allow-outer-size"sv, "allow-is-fullscreen"sv,
    "allow-is-minimized"sv, "allow-is-maximized"sv, "allow-is-focused"sv, "allow-is-decorated"sv,
    "allow-is-resizable"sv, "allow-is-maximizable"sv, "allow-is-minimizable"sv,
    "allow-is-closable"sv, "allow-is-visible"sv, "allow-is-enabled"sv, "allow-title"sv,
    "allow-current-monitor"sv, "allow-primary-monitor"sv, "allow-monitor-from-point"sv,
    "allow-available-monitors"sv, "allow-cursor-position"sv, "allow-theme"sv,
    "allow-is-always-on-top"sv, "allow-activity-name"sv, "allow-scene-identifier"sv,
    "allow-internal-toggle-maximize"sv,
};

inline constexpr std::array k_opener_default = {"allow-open-url"sv, "allow-reveal-item-in-dir"sv, "allow-default-urls"sv};

inline constexpr std::array k_open_path = {"open_path"sv};
inline constexpr std::array k_open_url = {"open_url"sv};
inline constexpr std::array k_reveal_item_in_dir = {"reveal_item_in_dir"sv};
inline constexpr std::array k_default_urls = {"mailto:*"sv, "tel:*"sv, "http://*"sv, "https://*"sv};

// By identifier.
inline constexpr std::array<PermissionData, 7> k_opener_permissions = {{
    {"allow-default-urls", {}, {}, k_default_urls},
    {"allow-open-path", k_open_path, {}, {}},
    {"allow-open-url", k_open_url, {}, {}},
    {"allow-reveal-item-in-dir", k_reveal_item_in_dir, {}, {}},
    {"deny-open-path", {}, k_open_path, {}},
    {"deny-open-url", {}, k_open_url, {}},
    {"deny-reveal-item-in-dir", {}, k_reveal_item_in_dir, {}},
}};

}  // namespace manifest_data

// The manifest map, by key.
inline constexpr std::array<ManifestData, 11> k_manifests = {{
    {"core", {}, manifest_data::k_core_default, {}},
    {"core:app", shell::modules::k_app_commands, manifest_data::k_app_default, {}},
    {"core:event", shell::modules::k_event_commands, manifest_data::k_event_default, {}},
    {"core:image", shell::modules::k_image_commands, manifest_data::k_image_default, {}},
    {"core:menu", shell::modules::k_menu_commands, manifest_data::k_menu_default, {}},
    {"core:path", shell::modules::k_path_commands, manifest_data::k_path_default, {}},
    {"core:resources", shell::modules::k_resources_commands, manifest_data::k_resources_default, {}},
    {"core:tray", shell::modules::k_tray_commands, manifest_data::k_tray_default, {}},
    {"core:webview", shell::modules::k_webview_commands, manifest_data::k_webview_default, {}},
    {"core:window", shell::modules::k_window_commands, manifest_data::k_window_default, {}},
    {"opener", {}, manifest_data::k_opener_default, manifest_data::k_opener_permissions},
}};

// The permission name the rule gives a command: prefix + command, "_" as "-".
constexpr bool is_rule_name(std::string_view identifier, std::string_view prefix, std::string_view command) {
    if (identifier.size() != prefix.size() + command.size() || !identifier.starts_with(prefix)) return false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char want = command[i] == '_' ? '-' : command[i];
        if (identifier[prefix.size() + i] != want) return false;
    }
    return true;
}

// The manifests as the shell holds them.
shell::ManifestMap make_manifests();

}  // namespace mirodel
