#include "window_events.h"

#include "modules/window_json.h"

namespace shell {

std::vector<WindowEvent> window_events(std::string_view label, const WindowState& before,
                                       const WindowState& now) {
    using nlohmann::json;
    std::vector<WindowEvent> events;
    const std::string name(label);
    if (now.inner.size != before.inner.size)
        events.push_back(
            {"window:resized",
             {{"label", name}, {"width", now.inner.size.width}, {"height", now.inner.size.height}}});
    if (now.inner.position != before.inner.position)
        events.push_back(
            {"window:moved", {{"label", name}, {"x", now.inner.position.x}, {"y", now.inner.position.y}}});
    if (now.focused != before.focused)
        events.push_back({now.focused ? "window:focus_gained" : "window:focus_lost", {{"label", name}}});
    if (now.scale_factor != before.scale_factor)
        events.push_back({"window:scale_factor_changed",
                          {{"label", name},
                           {"scale_factor", now.scale_factor},
                           {"width", now.inner.size.width},
                           {"height", now.inner.size.height}}});
    if (now.theme != before.theme)
        events.push_back({"window:theme_changed", {{"label", name}, {"theme", to_json(now.theme)}}});
    return events;
}

}  // namespace shell
