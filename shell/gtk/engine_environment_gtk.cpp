// The web views draw on the CPU (apply_view_policy), so this process has no
// use for GL; setting it up would cost start-up time for nothing. GDK probes
// GLX visuals inside gtk_init, and the engine opens an EGL display for its
// DMA-BUF renderer when the first web context is made; under a software GL
// the two take about a third of the time from start to the page's load event.
// Both are switched off only through the environment. The engine's own
// processes inherit the settings; programs that the URL opener starts do not.
//
// Before it starts a web process, the engine asks EGL for the GPU's render
// node to hand to it, and so loads the whole GL stack into this process
// (with a software GL: Mesa and LLVM, some 50 MiB of RSS and tens of
// milliseconds on the way to the first request) unless the environment names
// the node. A name that matches no DRM device gives the web process none:
// it draws on the CPU anyway, and WebGL still finds its own EGL display.

#include "engine_environment.h"

#include <glib.h>

#include <array>
#include <cstddef>

namespace shell::gtk {

namespace {

struct Setting {
    const char* name;
    const char* value;
};

constexpr std::array k_settings{
    Setting{"GDK_GL", "disable"},
    Setting{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    Setting{"WEBKIT_WEB_RENDER_DEVICE_FILE", "none"},
};

std::array<const char*, k_settings.size()> g_set{};
std::size_t g_set_count = 0;

}  // namespace

void prepare_engine_environment() {
    if (g_set_count != 0) return;
    for (const Setting& setting : k_settings) {
        if (g_getenv(setting.name)) continue;  // the user's choice stands
        if (g_setenv(setting.name, setting.value, FALSE)) g_set[g_set_count++] = setting.name;
    }
}

std::span<const char* const> engine_environment() {
    return {g_set.data(), g_set_count};
}

}  // namespace shell::gtk
