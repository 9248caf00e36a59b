// The event loop: GTK's main loop on the calling thread; and the one place
// that makes this platform's backend.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "gtk_backend.h"
#include "shell/platform.h"

namespace shell {

namespace gtk {

Result<void> GtkBackend::run_event_loop(std::function<void()> on_ready) {
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return fail(std::string("cannot open the display ") + (display ? display : "(DISPLAY is not set)"));
    }
    // The ready callback runs once the loop is turning.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(on_ready)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    gtk_main();
    release_web_context();
    return {};
}

void GtkBackend::quit_event_loop() { gtk_main_quit(); }

}  // namespace gtk

std::unique_ptr<Backend> platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace shell
