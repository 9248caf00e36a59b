#pragma once

// The capability rules: which permissions the application grants, to which
// windows, and to pages of which origins. They exist only while the program
// is built; their resolution is the grant table.

#include <array>
#include <span>
#include <string_view>

#include "build_settings.h"

namespace mirodel {

struct CapabilityRule {
    std::string_view identifier;
    std::span<const std::string_view> windows;
    std::span<const std::string_view> webviews;
    bool local = false;
    std::span<const std::string_view> remote_patterns;
    std::span<const std::string_view> permissions;
};

namespace capability_data {

// The service URL followed by "*": every page of the service's origin.
inline constexpr auto k_service_pattern_text = [] {
    std::array<char, settings::k_service_url.size() + 1> text{};
    for (std::size_t i = 0; i < settings::k_service_url.size(); ++i) text[i] = settings::k_service_url[i];
    text.back() = '*';
    return text;
}();

inline constexpr std::array<std::string_view, 1> k_main_window = {"main"};
inline constexpr std::array<std::string_view, 1> k_service_pattern = {
    std::string_view(k_service_pattern_text.data(), k_service_pattern_text.size())};
inline constexpr std::array<std::string_view, 1> k_app_pages_permissions = {"core:default"};
inline constexpr std::array<std::string_view, 1> k_service_print_permissions = {"core:webview:allow-print"};

}  // namespace capability_data

inline constexpr std::array<CapabilityRule, 2> k_capability_rules = {{
    {
        .identifier = "app-pages",
        .windows = capability_data::k_main_window,
        .webviews = {},
        .local = true,
        .remote_patterns = {},
        .permissions = capability_data::k_app_pages_permissions,
    },
    {
        .identifier = "service-print",
        .windows = capability_data::k_main_window,
        .webviews = {},
        .local = true,
        .remote_patterns = capability_data::k_service_pattern,
        .permissions = capability_data::k_service_print_permissions,
    },
}};

}  // namespace mirodel
