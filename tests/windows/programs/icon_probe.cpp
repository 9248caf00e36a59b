// Prints the default window icon as the backend loads it: "absent", or the
// width and height and then the RGBA bytes in hexadecimal, one row a line.

#include <cstdio>

#include "shell/platform.h"

int wmain() {
    auto icon = shell::load_default_window_icon();
    if (!icon) {
        std::printf("absent\n");
        return 0;
    }
    std::printf("%u %u\n", icon->width, icon->height);
    std::size_t row = std::size_t{icon->width} * 4;
    for (std::size_t i = 0; i < icon->rgba.size(); ++i) {
        std::printf("%02x", icon->rgba[i]);
        if ((i + 1) % row == 0) std::printf("\n");
    }
    return 0;
}
