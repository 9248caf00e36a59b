#pragma once

// The events the host sends pages about their windows and the desktop, found
// by comparing a window's state before and after the platform said that
// something changed. Sizes and positions are physical pixels.
//
//   window:resized               {label, width, height}        inner size
//   window:moved                 {label, x, y}                 inner position
//   window:focus_gained          {label}
//   window:focus_lost            {label}
//   window:scale_factor_changed  {label, scale_factor, width, height}
//   window:theme_changed         {label, theme}
//   app:theme_changed            {theme}                       once per change
//
// Window events go to the window's label; the app event to every listener.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/window_state.h"

namespace shell {

inline constexpr std::string_view k_app_theme_changed = "app:theme_changed";

struct WindowEvent {
    std::string name;
    nlohmann::json payload;
};

// The window events between two states of the window `label`, in the order
// above.
std::vector<WindowEvent> window_events(std::string_view label, const WindowState& before,
                                       const WindowState& now);

// The application-level events that pages may register for with the app
// module, sorted.
inline constexpr std::string_view k_app_events[] = {k_app_theme_changed};

}  // namespace shell
