// Hands each argument to the Windows launcher of the URL opener, one after
// the other, and prints "ok" or "error: <text>" for each.

#include <cstdio>

#include "shell/platform.h"
#include "win32_text.h"

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        auto opened = shell::platform_open_url(shell::win32::narrow(argv[i]), std::nullopt);
        if (opened)
            std::printf("ok\n");
        else
            std::printf("error: %s\n", opened.error().message.c_str());
        std::fflush(stdout);
    }
    return 0;
}
