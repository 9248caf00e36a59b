// The real WebView2 engine in a plain window, over whatever runtime the loader
// finds: creates it, asks it to print, and reports the outcome.

#include <windows.h>

#include <objbase.h>

#include <cstdio>

#include "engine.h"

int wmain() {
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
    auto printed = (*engine)->print();
    std::printf("%s\n", printed ? "print ok" : ("print failed: " + printed.error().message).c_str());
    engine->reset();
    DestroyWindow(parent);
    return printed ? 0 : 1;
}
