// The event loop: GTK's main loop on the calling thread; and the one place
// that makes this platform's backend.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine_environment.h"
#include "gtk_backend.h"
#include "shell/platform.h"

namespace shell {

namespace gtk {

Result<void> GtkBackend::run_event_loop(std::function<void()> on_ready) {
    prepare_engine_environment();
    start_loading_tls_backend();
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

namespace {

struct Timer {
    std::uint64_t id;
    std::function<void()> callback;
};

// Live timers by id, and their GLib sources.
std::unordered_map<std::uint64_t, guint>& live_timers() {
    static std::unordered_map<std::uint64_t, guint> timers;
    return timers;
}

}  // namespace

std::uint64_t GtkBackend::start_timeout(std::chrono::milliseconds delay, std::function<void()> callback) {
    static std::uint64_t next_id = 0;
    const std::uint64_t id = ++next_id;
    guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
        [](gpointer data) -> gboolean {
            auto* timer = static_cast<Timer*>(data);
            live_timers().erase(timer->id);
            auto callback = std::move(timer->callback);
            callback();
            return G_SOURCE_REMOVE;
        },
        new Timer{id, std::move(callback)}, [](gpointer data) { delete static_cast<Timer*>(data); });
    live_timers().emplace(id, source);
    return id;
}

void GtkBackend::cancel_timeout(std::uint64_t id) {
    auto found = live_timers().find(id);
    if (found == live_timers().end()) return;
    g_source_remove(found->second);
    live_timers().erase(found);
}

std::string GtkBackend::user_language() {
    // The first of the user's message languages, from LANGUAGE, LC_ALL,
    // LC_MESSAGES and LANG as gettext reads them.
    const gchar* const* names = g_get_language_names();
    return names && names[0] ? std::string(names[0]) : std::string();
}

}  // namespace gtk

std::unique_ptr<Backend> platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace shell
