#pragma once

// The backend's windows by label, for the command modules' queries. Filled
// when a window is made and emptied when it is destroyed; UI thread only.

#include <windows.h>

#include <string_view>

#include "engine.h"
#include "shell/result.h"

namespace shell::win32 {

struct WindowHandle {
    HWND hwnd = nullptr;
    Engine* engine = nullptr;  // nothing until the web view exists
    RECT webview_bounds{};     // the rectangle last given to the engine, in client coordinates
};

// The window `label`, or NotFound.
Result<WindowHandle> find_window(std::string_view label);

// The DPI of the window's monitor (96 when it cannot be read).
UINT window_dpi(HWND hwnd);

}  // namespace shell::win32
