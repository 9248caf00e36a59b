#pragma once

// The notice bar along the top of a window's client area: one line of text,
// an optional button that opens a folder, and a close button. Hidden until a
// notice comes; the web view takes the rest of the area.

#include <windows.h>

#include <string>

#include "shell/backend.h"

namespace shell::win32 {

struct NoticeBar {
    HWND text = nullptr;
    HWND open = nullptr;
    HWND close = nullptr;
    std::wstring folder;  // what the open button opens
    bool shown = false;
};

// Makes the bar's controls, hidden, in `parent`.
void make_notice_bar(NoticeBar& bar, HWND parent);
// Shows `notice` in place of the one before.
void show_notice_bar(NoticeBar& bar, const Notice& notice);
// Places the bar at the top of `client` and returns its height in physical
// pixels (0 while hidden).
int place_notice_bar(NoticeBar& bar, RECT client, UINT dpi);
// Handles a WM_COMMAND of the bar's buttons; true when the bar changed size.
bool notice_bar_command(NoticeBar& bar, WPARAM wparam);

}  // namespace shell::win32
