/*
 * Holds a compile-time table of command names for each module and has the compiler check the order
 * of the tables named in the assertions at the end. The tables are string views on literals, so a
 * view taken from one stays valid for the whole run and needs no start-up initialisation. Each
 * array takes its length from its initialiser, so adding a name means only inserting it at its
 * sorted place. The sv suffix is needed because that deduction requires every element to have the
 * same type.
 */
#pragma once

// The commands each of the shell's command modules declares, by module key,
// sorted by byte order. Permission manifests are generated from these lists,
// and each registered module answers exactly its own list. The tray module's
// commands are declared although no tray module is registered.

#include <array>
#include <string_view>

namespace shell::modules {

using namespace std::string_view_literals;

// The app module's query for the shell's own version.
inline constexpr std::string_view k_toolkit_version_command = "toolkit_version";
// The version that query answers.
inline constexpr std::string_view k_toolkit_version = "0.1.0";

// The version query enters through its constant, so the table and other users of the constant
// share one spelling. Its place follows from its value: "supports_multiple_windows" <
// "toolkit_version" < "version". A new value may therefore need a new place.
inline constexpr std::array k_app_commands = {
    "app_hide"sv, "app_show"sv, "bundle_type"sv, "default_window_icon"sv, "exit"sv,
    "fetch_data_store_identifiers"sv, "identifier"sv, "name"sv, "register_listener"sv,
    "remove_data_store"sv, "remove_listener"sv, "set_app_theme"sv, "set_dock_visibility"sv,
    "supports_multiple_windows"sv, k_toolkit_version_command, "version"sv,
};

// A name that is a prefix of another comes first, so "emit" precedes "emit_to".
inline constexpr std::array k_event_commands = {"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};

inline constexpr std::array k_image_commands = {"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};

// An underscore (0x5F) sorts before the lower-case letters (from 0x61), which puts
// "set_as_window_menu" before "set_as_windows_menu_for_nsapp". Names need to be unique only within
// one list: "new" and "set_icon" are also in the tray list.
inline constexpr std::array k_menu_commands = {
    "append"sv, "create_default"sv, "get"sv, "insert"sv, "is_checked"sv, "is_enabled"sv,
    "items"sv, "new"sv, "popup"sv, "prepend"sv, "remove"sv, "remove_at"sv, "set_accelerator"sv,
    "set_as_app_menu"sv, "set_as_help_menu_for_nsapp"sv, "set_as_window_menu"sv,
    "set_as_windows_menu_for_nsapp"sv, "set_checked"sv, "set_enabled"sv, "set_icon"sv,
    "set_text"sv, "text"sv,
};

inline constexpr std::array k_path_commands = {
    "basename"sv, "dirname"sv, "extname"sv, "is_absolute"sv, "join"sv, "normalize"sv, "resolve"sv,
    "resolve_directory"sv,
};

inline constexpr std::array k_resources_commands = {"close"sv};

inline constexpr std::array k_tray_commands = {
    "get_by_id"sv, "new"sv, "remove_by_id"sv, "set_icon"sv, "set_icon_as_template"sv,
    "set_icon_with_as_template"sv, "set_menu"sv, "set_show_menu_on_left_click"sv,
    "set_temp_dir_path"sv, "set_title"sv, "set_tooltip"sv, "set_visible"sv,
};

inline constexpr std::array k_webview_commands = {
    "clear_all_browsing_data"sv, "create_webview"sv, "create_webview_window"sv, "get_all_webviews"sv,
    "internal_toggle_devtools"sv, "print"sv, "reparent"sv, "set_webview_auto_resize"sv,
    "set_webview_background_color"sv, "set_webview_focus"sv, "set_webview_position"sv,
    "set_webview_size"sv, "set_webview_zoom"sv, "webview_close"sv, "webview_hide"sv,
    "webview_position"sv, "webview_show"sv, "webview_size"sv,
};

// The underscore rule also puts "set_max_size" before "set_maximizable" and "set_min_size" before
// "set_minimizable", which is not where a sort that ignores underscores would leave them.
inline constexpr std::array k_window_commands = {
    "activity_name"sv, "available_monitors"sv, "center"sv, "close"sv, "create"sv,
    "current_monitor"sv, "cursor_position"sv, "destroy"sv, "get_all_windows"sv, "hide"sv,
    "inner_position"sv, "inner_size"sv, "internal_toggle_maximize"sv, "is_always_on_top"sv,
    "is_closable"sv, "is_decorated"sv, "is_enabled"sv, "is_focused"sv, "is_fullscreen"sv,
    "is_maximizable"sv, "is_maximized"sv, "is_minimizable"sv, "is_minimized"sv, "is_resizable"sv,
    "is_visible"sv, "maximize"sv, "minimize"sv, "monitor_from_point"sv, "outer_position"sv,
    "outer_size"sv, "primary_monitor"sv, "request_user_attention"sv, "scale_factor"sv,
    "scene_identifier"sv, "set_always_on_bottom"sv, "set_always_on_top"sv,
    "set_background_color"sv, "set_badge_count"sv, "set_badge_label"sv, "set_closable"sv,
    "set_content_protected"sv, "set_cursor_grab"sv, "set_cursor_icon"sv, "set_cursor_position"sv,
    "set_cursor_visible"sv, "set_decorations"sv, "set_effects"sv, "set_enabled"sv, "set_focus"sv,
    "set_focusable"sv, "set_fullscreen"sv, "set_fullscreen_on_monitor"sv, "set_icon"sv,
    "set_ignore_cursor_events"sv, "set_max_size"sv, "set_maximizable"sv, "set_min_size"sv,
    "set_minimizable"sv, "set_overlay_icon"sv, "set_position"sv, "set_progress_bar"sv,
    "set_resizable"sv, "set_shadow"sv, "set_simple_fullscreen"sv, "set_size"sv,
    "set_size_constraints"sv, "set_skip_taskbar"sv, "set_theme"sv, "set_title"sv,
    "set_title_bar_style"sv, "set_visible_on_all_workspaces"sv, "show"sv, "start_dragging"sv,
    "start_resize_dragging"sv, "theme"sv, "title"sv, "toggle_maximize"sv, "unmaximize"sv,
    "unminimize"sv,
};

// The URL opener service's module.
inline constexpr std::array k_opener_commands = {"open_path"sv, "open_url"sv, "reveal_item_in_dir"sv};

// The bridge's channel module.
inline constexpr std::array k_channel_commands = {"fetch"sv};

namespace detail {
// Compares neighbours only, which is enough because the order is transitive. The strict less-than
// rejects a repeated name as well as a misplaced one: for "close", "close" neither is less, so the
// result is false.
template <std::size_t N>
constexpr bool sorted_and_unique(const std::array<std::string_view, N>& list) {
    // Starts at 1 so that i - 1 is a valid index; a list of one name has no pair to compare and
    // passes.
    for (std::size_t i = 1; i < N; ++i)
        if (!(list[i - 1] < list[i])) return false;
    return true;
}
}  // namespace detail

// Evaluated wherever the header is included, so a misplaced or repeated name stops the build and
// costs nothing at run time.
static_assert(detail::sorted_and_unique(k_app_commands));
static_assert(detail::sorted_and_unique(k_event_commands));
static_assert(detail::sorted_and_unique(k_image_commands));
static_assert(detail::sorted_and_unique(k_menu_commands));
static_assert(detail::sorted_and_unique(k_path_commands));
static_assert(detail::sorted_and_unique(k_resources_commands));
static_assert(detail::sorted_and_unique(k_tray_commands));
static_assert(detail::sorted_and_unique(k_webview_commands));
static_assert(detail::sorted_and_unique(k_window_commands));
static_assert(detail::sorted_and_unique(k_opener_commands));

}  // namespace shell::modules
