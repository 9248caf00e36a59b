/*
 * Answers the window commands, mostly by reading state from the backend and turning it into JSON.
 * run handles the commands that concern no single window first, such as the monitor and cursor
 * queries, and settles the label only after them. Plain state reads are rows in one table of names
 * and functions rather than branches of run. current_monitor combines both kinds of data: it takes
 * the window's outer rectangle and lets monitor_of pick among the monitors.
 */
#include "modules/window_module.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "modules/arguments.h"
#include "modules/window_json.h"
#include "shell/backend.h"
#include "shell/module_commands.h"

namespace shell {

namespace {

using nlohmann::json;

// The shared area in square pixels, zero when the rectangles are apart or only touch.
std::int64_t overlap(const PhysicalRect& a, const PhysicalRect& b) {
    auto span = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        // Clamped before multiplying: rectangles apart on both axes would otherwise give two
        // negative spans and a positive area. For 1800 to 2200 against 0 to 1920 the span is 1920
        // - 1800 = 120.
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    return span(a.position.x, a.position.x + a.size.width, b.position.x, b.position.x + b.size.width) *
           span(a.position.y, a.position.y + a.size.height, b.position.y, b.position.y + b.size.height);
}

json monitor_or_null(const std::optional<MonitorInfo>& monitor) {
    return monitor ? to_json(*monitor) : json();
}

Result<std::int64_t> coordinate(const CommandCall& call, std::string_view key) {
    SHELL_TRY_ASSIGN(double value, args::number(call, key));
    constexpr double limit = 1e15;  // far past any screen, well inside int64
    // Tested before the cast, because converting a double that int64 cannot hold is undefined
    // behaviour.
    if (value < -limit || value > limit) return args::bad(call, key, "a number of pixels");
    // Floor rather than plain truncation, so -0.5 becomes -1 and stays left of or above 0 instead
    // of moving onto pixel 0.
    return static_cast<std::int64_t>(std::floor(value));
}

using StateQuery = json (*)(const WindowState&);

// The queries that read one field of the window's state.
const std::pair<std::string_view, StateQuery> k_state_queries[] = {
    {"inner_position", [](const WindowState& s) { return to_json(s.inner.position); }},
    {"inner_size", [](const WindowState& s) { return to_json(s.inner.size); }},
    {"is_always_on_top", [](const WindowState& s) { return json(s.always_on_top); }},
    {"is_closable", [](const WindowState& s) { return json(s.closable); }},
    {"is_decorated", [](const WindowState& s) { return json(s.decorated); }},
    {"is_enabled", [](const WindowState& s) { return json(s.enabled); }},
    {"is_focused", [](const WindowState& s) { return json(s.focused); }},
    {"is_fullscreen", [](const WindowState& s) { return json(s.fullscreen); }},
    {"is_maximizable", [](const WindowState& s) { return json(s.maximizable); }},
    {"is_maximized", [](const WindowState& s) { return json(s.maximized); }},
    {"is_minimizable", [](const WindowState& s) { return json(s.minimizable); }},
    {"is_minimized", [](const WindowState& s) { return json(s.minimized); }},
    {"is_resizable", [](const WindowState& s) { return json(s.resizable); }},
    {"is_visible", [](const WindowState& s) { return json(s.visible); }},
    {"outer_position", [](const WindowState& s) { return to_json(s.outer.position); }},
    {"outer_size", [](const WindowState& s) { return to_json(s.outer.size); }},
    {"scale_factor", [](const WindowState& s) { return json(s.scale_factor); }},
    {"theme", [](const WindowState& s) { return to_json(s.theme); }},
    {"title", [](const WindowState& s) { return json(s.title); }},
};

}  // namespace

std::optional<MonitorInfo> monitor_of(const PhysicalRect& window, const std::vector<MonitorInfo>& monitors) {
    const MonitorInfo* best = nullptr;
    std::int64_t best_overlap = 0;
    for (const auto& monitor : monitors) {
        auto shared = overlap(window, monitor.area);
        // Strictly greater, so the earlier monitor wins a tie and one that shares nothing is not
        // chosen. A window from x 1800 to 2200 over two 1920 wide monitors side by side, with the
        // same rows on both, has 120 columns on the first and 280 on the second, so the second
        // wins.
        if (shared > best_overlap) {
            best = &monitor;
            best_overlap = shared;
        }
    }
    // A window wholly off the monitors, or of zero size, has none.
    if (!best) return std::nullopt;
    return *best;
}

WindowModule::WindowModule() : CommandModule("window", modules::k_window_commands) {}

Result<json> WindowModule::run(const CommandCall& call) const {
    Backend& backend = *call.app.state()->backend;
    const auto command = call.command();

    if (command == "activity_name" || command == "scene_identifier")
        return fail(ErrorCode::Unsupported, "Command " + std::string(command) +
                                                " belongs to mobile platforms; a desktop window has none");

    if (command == "get_all_windows") return json(call.app.state()->windows);

    if (command == "available_monitors" || command == "primary_monitor" || command == "monitor_from_point") {
        std::optional<std::int64_t> x, y;
        if (command == "monitor_from_point") {
            // Read before the backend is asked, so a bad point fails without a monitor query. The
            // other two commands leave both values empty.
            SHELL_TRY_ASSIGN(x, coordinate(call, "x"));
            SHELL_TRY_ASSIGN(y, coordinate(call, "y"));
        }
        SHELL_TRY_ASSIGN(auto monitors, backend.monitors());
        if (command == "available_monitors") {
            json all = json::array();
            for (const auto& monitor : monitors) all.push_back(to_json(monitor));
            return all;
        }
        auto found = std::ranges::find_if(monitors, [&](const MonitorInfo& m) {
            // The conditional reads x and y only for monitor_from_point, where both are set.
            return command == "primary_monitor" ? m.primary : m.area.contains({*x, *y});
        });
        // No primary monitor, or a point outside them all, is answered with null and not as an
        // error.
        return found == monitors.end() ? json() : to_json(*found);
    }

    if (command == "cursor_position") {
        SHELL_TRY_ASSIGN(auto position, backend.cursor_position());
        return to_json(position);
    }

    // The window a query is about: the `label` argument, else the caller's.
    SHELL_TRY_ASSIGN(auto label, args::label(call, call.request.window_label, "window"));

    if (command == "internal_toggle_maximize") {
        SHELL_TRY_ASSIGN(auto state, backend.window_state(label));
        // A window that the user cannot resize keeps its size.
        if (!state.resizable) return json();
        SHELL_TRY(backend.toggle_maximize(label));
        return json();
    }

    if (command == "current_monitor") {
        SHELL_TRY_ASSIGN(auto state, backend.window_state(label));
        SHELL_TRY_ASSIGN(auto monitors, backend.monitors());
        return monitor_or_null(monitor_of(state.outer, monitors));
    }

    for (const auto& [name, query] : k_state_queries) {
        // The name is matched before the backend is asked, so an unknown command costs no state
        // query.
        if (name != command) continue;
        SHELL_TRY_ASSIGN(auto state, backend.window_state(label));
        return query(state);
    }
    return not_available(command);
}

}  // namespace shell
