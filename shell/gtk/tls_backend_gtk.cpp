// The service certificate is read through GIO's TLS backend, which its first
// use loads: GIO's module list, the GnuTLS module and library, and their
// set-up. On the main thread that sits between the web context and the first
// request. A thread of the backend's own loads it while GTK and the web
// context start; the main thread's first use then finds it loaded, or waits
// for it inside GIO, which loads it once.

#include <gio/gio.h>

#include "build_settings.h"
#include "gtk_backend.h"

namespace shell::gtk {

void start_loading_tls_backend() {
    // Deployment builds trust no certificate of their own: this process then
    // needs no TLS backend, the engine's network process loads its own.
    if (mirodel::settings::k_service_cert_pem.empty()) return;
    GThread* thread = g_thread_try_new(
        "tls-backend",
        [](gpointer) -> gpointer {
            g_tls_backend_get_default();
            return nullptr;
        },
        nullptr, nullptr);
    // Without the thread the main thread loads the backend itself, as before.
    if (thread) g_thread_unref(thread);
}

}  // namespace shell::gtk
