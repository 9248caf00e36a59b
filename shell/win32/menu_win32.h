#pragma once

// What the rest of the Windows backend needs of its menus.

#include <windows.h>

#include <string>

namespace shell::win32 {

// Makes `hwnd` able to show menus; `label` finds the window's web view (in
// window_registry.h), which the editing items act on.
void attach_menus(HWND hwnd, std::string label);

// Hands a key press that is an accelerator of its window's menu bar to that
// bar. True when it was one; the message loop then does not dispatch it.
bool translate_menu_accelerator(MSG& message);

}  // namespace shell::win32
