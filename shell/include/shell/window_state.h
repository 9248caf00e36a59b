#pragma once

// What a backend reports about its windows, monitors and desktop, in the
// platform's physical pixels, read from the platform when asked. The core
// turns these into the window and webview modules' answers and into the
// window events that pages hear.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct PhysicalSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;

    bool contains(PhysicalPosition point) const {
        return point.x >= position.x && point.y >= position.y && point.x < position.x + size.width &&
               point.y < position.y + size.height;
    }
};

// The desktop's colour theme, as its settings name it.
enum class Theme { Light, Dark };

// One window as the platform sees it now. "Inner" is the client area (the
// web view's window), "outer" the whole window with the frame that the
// window manager or the system draws.
struct WindowState {
    std::string title;
    PhysicalRect inner;
    PhysicalRect outer;
    double scale_factor = 1;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool focused = false;
    bool visible = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool enabled = true;
    bool always_on_top = false;
    Theme theme = Theme::Light;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

struct MonitorInfo {
    std::string name;
    PhysicalRect area;
    PhysicalRect work_area;  // the area without panels and task bars
    double scale_factor = 1;
    bool primary = false;
};

// The folders a backend can name. The application's own ones are already
// named after its identifier.
enum class Folder {
    AppData,
    AppConfig,
    AppCache,
    AppLocalData,
    AppLog,
    Home,
    Desktop,
    Documents,
    Downloads,
    Pictures,
    Music,
    Videos,
    Public,
    Templates,
    Temp,
    Executable,
};

}  // namespace shell
