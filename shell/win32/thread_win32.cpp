// A named thread with a reserved stack of the asked size.

#include <windows.h>

#include <memory>
#include <string>

#include "shell/platform.h"
#include "win32_text.h"

// In kernel32 since Windows 10 1607, but not declared by the mingw-w64 headers.
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);

namespace shell {

namespace {

struct ThreadStart {
    std::wstring name;
    std::function<void()> work;
};

DWORD WINAPI thread_main(void* argument) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    // A name helps debuggers and crash reports only: a failure changes nothing.
    SetThreadDescription(GetCurrentThread(), start->name.c_str());
    start->work();
    return 0;
}

}  // namespace

Result<void> run_on_thread(std::string_view name, std::size_t stack_size, std::function<void()> work) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{win32::widen(name), std::move(work)});
    // The size is the reservation, not the first commit: the thread commits
    // pages as it grows, as the main thread does.
    HANDLE thread =
        CreateThread(nullptr, stack_size, thread_main, start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return fail(win32::system_message(GetLastError()));
    start.release();  // the thread owns it now
    DWORD waited = WaitForSingleObject(thread, INFINITE);
    DWORD error = waited == WAIT_FAILED ? GetLastError() : 0;
    CloseHandle(thread);
    if (waited == WAIT_FAILED) return fail(win32::system_message(error));
    return {};
}

}  // namespace shell
