#include "notice_win32.h"

#include <shellapi.h>

#include <cmath>

#include "win32_text.h"

namespace shell::win32 {

namespace {

constexpr int k_open_id = 0x4E01;
constexpr int k_close_id = 0x4E02;
constexpr double k_height = 32;  // logical pixels
constexpr double k_margin = 4;
constexpr double k_open_width = 120;
constexpr double k_close_width = 28;

HWND control(HWND parent, const wchar_t* kind, DWORD style, int id) {
    HWND made = CreateWindowExW(0, kind, L"", WS_CHILD | style, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                nullptr);
    if (made)
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return made;
}

}  // namespace

void make_notice_bar(NoticeBar& bar, HWND parent) {
    bar.text = control(parent, L"STATIC", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_NOPREFIX, 0);
    bar.open = control(parent, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, k_open_id);
    bar.close = control(parent, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, k_close_id);
    if (bar.close) SetWindowTextW(bar.close, L"\u00D7");
}

void show_notice_bar(NoticeBar& bar, const Notice& notice) {
    if (!bar.text) return;
    SetWindowTextW(bar.text, widen(notice.text).c_str());
    bar.folder = widen(notice.folder_to_open);
    SetWindowTextW(bar.open, widen(notice.button_label).c_str());
    bar.shown = true;
    ShowWindow(bar.text, SW_SHOWNA);
    ShowWindow(bar.open, notice.button_label.empty() ? SW_HIDE : SW_SHOWNA);
    ShowWindow(bar.close, SW_SHOWNA);
}

int place_notice_bar(NoticeBar& bar, RECT client, UINT dpi) {
    if (!bar.shown || !bar.text) return 0;
    const double scale = dpi / 96.0;
    auto px = [scale](double logical) { return static_cast<int>(std::lround(logical * scale)); };
    const int height = px(k_height);
    const int margin = px(k_margin);
    const int inner = height - 2 * margin;
    int right = client.right - margin;
    MoveWindow(bar.close, right - px(k_close_width), margin, px(k_close_width), inner, TRUE);
    right -= px(k_close_width) + margin;
    if (IsWindowVisible(bar.open)) {
        MoveWindow(bar.open, right - px(k_open_width), margin, px(k_open_width), inner, TRUE);
        right -= px(k_open_width) + margin;
    }
    MoveWindow(bar.text, client.left + 2 * margin, margin, right - client.left - 3 * margin, inner, TRUE);
    return height;
}

bool notice_bar_command(NoticeBar& bar, WPARAM wparam) {
    if (HIWORD(wparam) != BN_CLICKED) return false;
    if (LOWORD(wparam) == k_open_id && !bar.folder.empty())
        ShellExecuteW(nullptr, L"open", bar.folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    else if (LOWORD(wparam) != k_close_id)
        return false;
    bar.shown = false;
    ShowWindow(bar.text, SW_HIDE);
    ShowWindow(bar.open, SW_HIDE);
    ShowWindow(bar.close, SW_HIDE);
    return true;
}

}  // namespace shell::win32
