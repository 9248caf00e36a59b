// The event loop: the UI thread's message loop; and the one place that makes
// this platform's backend.

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <string>

#include "menu_win32.h"
#include "shell/platform.h"
#include "win32_backend.h"
#include "win32_text.h"

namespace shell {

namespace win32 {

namespace {

// A thread message: the loop is turning, run the ready callback.
constexpr UINT k_ready_message = WM_APP + 1;

// Sizes in physical pixels, per monitor. Without this the system would
// stretch the window's bitmap on scaled displays.
void become_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto set_context = user32 ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                    GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                              : nullptr;
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2; older systems get the
    // system-wide awareness.
    if (!set_context || !set_context(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) SetProcessDPIAware();
}

}  // namespace

Result<void> Win32Backend::run_event_loop(std::function<void()> on_ready) {
    // The web engine and the shell's own dialogs want a single-threaded apartment.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return fail("CoInitializeEx: " + system_message(static_cast<unsigned long>(com)));
    become_dpi_aware();

    MSG message;
    // Makes the thread's message queue exist before posting to it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    if (!PostThreadMessageW(GetCurrentThreadId(), k_ready_message, 0, 0))
        return fail_with_last_error("cannot start the event loop");

    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (!message.hwnd && message.message == k_ready_message) {
            on_ready();
            continue;
        }
        if (translate_menu_accelerator(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    if (got < 0) return fail_with_last_error("the event loop failed");
    return {};
}

void Win32Backend::quit_event_loop() { PostQuitMessage(0); }

}  // namespace win32

std::unique_ptr<Backend> platform_backend() { return std::make_unique<win32::Win32Backend>(); }

}  // namespace shell
