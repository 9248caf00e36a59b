// The event loop: GTK's main loop on the calling thread.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "backend.h"
#include "engine_environment.h"
#include "gtk_backend.h"

namespace shell::backend {

Result<void> run_event_loop(std::function<void()> on_ready) {
    gtk::prepare_engine_environment();
    gtk::start_loading_tls_backend();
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
    gtk::release_web_context();
    return {};
}

void quit_event_loop() { gtk_main_quit(); }

}  // namespace shell::backend
