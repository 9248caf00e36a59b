// Starts the context thread as start-up does and prints what the thread saw:
// its stack reservation, its name, and whether most of that stack is usable;
// then asks for an impossible stack and prints the error.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/platform.h"
#include "win32_text.h"

// Declared by the headers of newer SDKs only.
extern "C" __declspec(dllimport) HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description);

namespace {

// Writes to every page of `bytes` of stack below the caller's frame and
// returns how many bytes that covered.
__attribute__((noinline)) std::size_t touch_stack(std::size_t bytes) {
    auto* block = static_cast<volatile unsigned char*>(__builtin_alloca(bytes));
    std::size_t touched = 0;
    for (std::size_t i = 0; i < bytes; i += 4096, touched += 4096) block[i] = static_cast<unsigned char>(i);
    return touched;
}

}  // namespace

int wmain() {
    auto ran = shell::run_on_thread("create-context", 8 * 1024 * 1024, [] {
        ULONG_PTR low = 0, high = 0;
        GetCurrentThreadStackLimits(&low, &high);
        std::printf("stack %llu\n", static_cast<unsigned long long>(high - low));
        wchar_t* name = nullptr;
        if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &name)) && name) {
            std::printf("name %s\n", shell::win32::narrow(name).c_str());
            LocalFree(name);
        }
        std::printf("touched %zu\n", touch_stack(7 * 1024 * 1024));
        std::fflush(stdout);
    });
    std::printf("ran %s\n", ran ? "ok" : ran.error().message.c_str());
    auto refused = shell::run_on_thread("too-big", std::size_t{1} << 62, [] { std::printf("ran the impossible\n"); });
    std::printf("refused %s\n", refused ? "no" : refused.error().message.c_str());
    return 0;
}
