// The real WebView2 engine in a plain window, over whatever runtime the loader
// finds: creates it, then either asks it to print ("print", the default) or
// runs each editing command in turn ("edit"), and reports the outcome, one
// line a call.

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <string>
#include <utility>

#include "engine.h"

namespace {

// Dispatches the thread's messages for `ms` milliseconds: the keys an editing
// command sends arrive through the queue.
void pump(DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

bool report(const char* what, const shell::Result<void>& outcome) {
    std::printf("%s %s\n", what, outcome ? "ok" : ("failed: " + outcome.error().message).c_str());
    std::fflush(stdout);
    return static_cast<bool>(outcome);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool edit = argc > 1 && std::wstring(argv[1]) == L"edit";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"engine-probe";
    RegisterClassExW(&window_class);
    HWND parent = CreateWindowExW(0, L"engine-probe", L"engine probe", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto engine = shell::win32::create_engine(
        shell::win32::EngineSettings{.parent = parent, .profile_folder = {}, .events = {}});
    if (!engine) {
        std::printf("create failed: %s\n", engine.error().message.c_str());
        return 1;
    }
    bool ok = true;
    if (edit) {
        // Keyboard input goes to the active window's focus.
        ShowWindow(parent, SW_SHOW);
        SetForegroundWindow(parent);
        pump(200);
        using shell::PredefinedAction;
        for (auto [name, action] : {std::pair{"copy", PredefinedAction::Copy},
                                    {"cut", PredefinedAction::Cut},
                                    {"paste", PredefinedAction::Paste},
                                    {"select_all", PredefinedAction::SelectAll},
                                    {"undo", PredefinedAction::Undo},
                                    {"redo", PredefinedAction::Redo}}) {
            // The focus leaves the web view before each, so that each must bring it back.
            SetFocus(parent);
            ok = report(name, (*engine)->editing_command(action)) && ok;
            pump(300);
        }
        // Shift held, as with an accelerator such as Ctrl+Shift+V: it must go
        // up before the shortcut, or the page would see Ctrl+Shift+V.
        SetFocus(parent);
        INPUT shift{};
        shift.type = INPUT_KEYBOARD;
        shift.ki.wVk = VK_LSHIFT;
        SendInput(1, &shift, sizeof shift);
        pump(100);
        ok = report("paste_shift_held", (*engine)->editing_command(PredefinedAction::Paste)) && ok;
        pump(300);
        ok = report("close_window", (*engine)->editing_command(PredefinedAction::CloseWindow)) == false && ok;
    } else {
        ok = report("print", (*engine)->print());
    }
    engine->reset();
    DestroyWindow(parent);
    return ok ? 0 : 1;
}
