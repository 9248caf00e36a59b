#pragma once

// What the rest of the Windows backend needs of its menus.

#include <windows.h>

#include <functional>
#include <string>

#include "engine.h"

namespace shell::win32 {

// Makes `hwnd` able to show menus under its label; `engine` gives the web
// view that the editing items act on (nothing while there is none).
void attach_menus(HWND hwnd, std::string label, std::function<Engine*()> engine);

// Hands a key press that is an accelerator of its window's menu bar to that
// bar. True when it was one; the message loop then does not dispatch it.
bool translate_menu_accelerator(MSG& message);

}  // namespace shell::win32
