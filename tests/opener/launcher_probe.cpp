// Calls the platform launcher once: launcher_probe URL [PROGRAM]. Prints "ok"
// or "error: " and the error's text. Sets the engine's environment first, as
// the program does before GTK starts.

#include <cstdio>
#include <optional>
#include <string>

#include "engine_environment.h"
#include "shell/platform.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: launcher_probe URL [PROGRAM]\n", stderr);
        return 2;
    }
    shell::gtk::prepare_engine_environment();
    std::optional<std::string> with;
    if (argc == 3) with = argv[2];
    auto opened = shell::platform_open_url(argv[1], with);
    if (!opened) {
        std::printf("error: %s\n", opened.error().message.c_str());
        return 1;
    }
    std::puts("ok");
    return 0;
}
