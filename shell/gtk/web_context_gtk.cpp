// The web context: the browsing profile under the user data folder, the web
// process sandbox, the service certificate trusted for the service host only,
// and the bridge scheme.

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "gtk_backend.h"

namespace shell::gtk {

namespace {

WebKitWebContext* g_context = nullptr;

// How long the end of the run waits for the engine's processes.
constexpr gint64 k_engine_exit_wait_us = 3 * G_USEC_PER_SEC;

// Our child processes that the engine started: its network process, and the
// sandbox launcher of each web process. Other children (handlers the URL
// opener started) are not waited for.
std::vector<pid_t> engine_processes() {
    std::vector<pid_t> found;
    const pid_t self = getpid();
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (!proc) return found;
    while (const char* name = g_dir_read_name(proc)) {
        if (!g_ascii_isdigit(name[0])) continue;
        gchar* path = g_build_filename("/proc", name, "stat", nullptr);
        gchar* stat = nullptr;
        if (g_file_get_contents(path, &stat, nullptr, nullptr)) {
            // "pid (comm) state ppid ...": comm may hold spaces, so read around the last ')'.
            const char* open = std::strchr(stat, '(');
            const char* close = std::strrchr(stat, ')');
            if (open && close && close > open) {
                std::string_view comm(open + 1, static_cast<std::size_t>(close - open - 1));
                long ppid = 0;
                if (std::sscanf(close + 1, " %*c %ld", &ppid) == 1 && ppid == self &&
                    (comm.starts_with("WebKit") || comm == "bwrap"))
                    found.push_back(static_cast<pid_t>(std::atol(name)));
            }
        }
        g_free(stat);
        g_free(path);
    }
    g_dir_close(proc);
    return found;
}

// <user data folder>/<identifier>, as GLib resolves the user data folder
// ($XDG_DATA_HOME, else ~/.local/share). Nothing when it cannot be resolved.
std::optional<std::string> profile_folder(const std::string& identifier) {
    const char* base = g_get_user_data_dir();
    if (!base || !*base || !g_path_is_absolute(base)) return std::nullopt;
    if (identifier.empty() || identifier.find('/') != std::string::npos || identifier == "." ||
        identifier == "..")
        return std::nullopt;
    gchar* folder = g_build_filename(base, identifier.c_str(), nullptr);
    std::string result(folder);
    g_free(folder);
    return result;
}

WebKitWebContext* make_context(const std::string& identifier) {
    auto folder = profile_folder(identifier);
    if (!folder) return webkit_web_context_new();  // the engine's own default profile

    std::string cache = *folder + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folder->c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);  // the context holds it
    // Cookies last only with persistent storage of their own.
    std::string cookies = *folder + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return context;
}

// Trusts the build's service certificate for the service host, and for no
// other host. Deployment builds carry no certificate and change nothing.
Result<void> trust_service_certificate(WebKitWebContext* context) {
    constexpr auto pem = mirodel::settings::k_service_cert_pem;
    if (pem.empty()) return {};
    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_pem(pem.data(), static_cast<gssize>(pem.size()), &error);
    if (!certificate) {
        std::string text = std::string("the service certificate cannot be read: ") + error->message;
        g_error_free(error);
        return fail(std::move(text));
    }
    std::string host(mirodel::settings::k_service_host);
    // The engine compares host names without IPv6 brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    g_object_unref(certificate);
    return {};
}

}  // namespace

void apply_view_policy(WebKitWebView* view) {
    // One page of forms and tables needs no GPU compositing. Drawn on the CPU,
    // the web process sets up no GL at start, and the process tree keeps about
    // a fifth less memory.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void release_web_context() {
    if (!g_context) return;
    // The engine's processes that are ours: they write the profile once the
    // context lets go of them, and then end.
    std::vector<pid_t> engine = engine_processes();
    g_object_unref(g_context);
    g_context = nullptr;
    const gint64 deadline = g_get_monotonic_time() + k_engine_exit_wait_us;
    while (!engine.empty() && g_get_monotonic_time() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::erase_if(engine, [](pid_t pid) {
            int status;
            // Ended, or already reaped by GLib's own child watch.
            return waitpid(pid, &status, WNOHANG) != 0;
        });
        if (!engine.empty()) g_usleep(10 * 1000);
    }
}

Result<WebKitWebContext*> web_context(const std::string& profile_name) {
    if (g_context) return g_context;
    WebKitWebContext* context = make_context(profile_name);
    if (!context) return fail("the web context cannot be made");
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    if (auto trusted = trust_service_certificate(context); !trusted) {
        g_object_unref(context);
        return fail(std::move(trusted).error());
    }
    register_bridge_scheme(context);
    connect_downloads(context);
    g_context = context;  // lives as long as the process
    return g_context;
}

}  // namespace shell::gtk
