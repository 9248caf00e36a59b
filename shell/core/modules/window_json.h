#pragma once

// The JSON shapes of the window and webview modules' answers and of the
// window events: sizes {"width", "height"} and positions {"x", "y"} in
// physical pixels, a monitor {"name", "size", "position", "work_area":
// {"size", "position"}, "scale_factor"}, a theme "light" or "dark".

#include <nlohmann/json.hpp>

#include "shell/window_state.h"

namespace shell {

inline nlohmann::json to_json(PhysicalSize size) {
    return {{"width", size.width}, {"height", size.height}};
}
inline nlohmann::json to_json(PhysicalPosition position) {
    return {{"x", position.x}, {"y", position.y}};
}
inline nlohmann::json to_json(Theme theme) {
    return theme == Theme::Dark ? "dark" : "light";
}
inline nlohmann::json to_json(const MonitorInfo& monitor) {
    return {{"name", monitor.name},
            {"size", to_json(monitor.area.size)},
            {"position", to_json(monitor.area.position)},
            {"work_area",
             {{"size", to_json(monitor.work_area.size)}, {"position", to_json(monitor.work_area.position)}}},
            {"scale_factor", monitor.scale_factor}};
}

}  // namespace shell
