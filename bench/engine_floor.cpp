// The engine floor: a bare GTK 3 + WebKitGTK window that the start-up and
// bridge benchmarks run beside the program. It makes its web context the way
// the program does (a profile folder under the user data folder with
// persistent cookies, the web process sandbox, the service certificate
// trusted for the service host, the bridge's scheme registered as secure),
// opens one 1280×800 window at the service URL, and does nothing else. A
// request on the bridge's scheme is read and answered with a constant, so
// that the bridge benchmark sees the transport's own cost.
//
// Built in the same tree as the program, from the same build settings.
// Options try engine settings that the program may choose:
//   --hardware-acceleration=never|always|on-demand   the web view's policy
//   --cache-model=document-viewer|document-browser|web-browser

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "build_settings.h"

namespace {

constexpr const char* k_scheme = "mirodel-ipc";
constexpr const char k_answer[] = "\"engine floor\"";

void on_bridge_request(WebKitURISchemeRequest* request, gpointer) {
    // Any bridge on this transport must take the command's address, its
    // headers and its body off the request: so does the floor, which then
    // answers a constant.
    (void)webkit_uri_scheme_request_get_uri(request);
    (void)webkit_uri_scheme_request_get_web_view(request);
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
        char buffer[16 * 1024];
        while (g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr) > 0) {
        }
        g_object_unref(body);
    }
    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = soup_message_headers_get_one(request_headers, "Origin");
    (void)soup_message_headers_get_one(request_headers, "Mirodel-Bridge-Key");
    GInputStream* stream = g_memory_input_stream_new_from_data(k_answer, sizeof k_answer - 1, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof k_answer - 1);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "application/json");
    if (origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

WebKitWebContext* make_context() {
    const std::string identifier(mirodel::settings::k_identifier);
    gchar* folder = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
    gchar* cache = g_build_filename(folder, "cache", nullptr);
    gchar* cookies = g_build_filename(folder, "cookies.sqlite", nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", folder,
                                                                     "base-cache-directory", cache, nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    g_free(cache);
    g_free(folder);

    webkit_web_context_set_sandbox_enabled(context, TRUE);

    constexpr auto pem = mirodel::settings::k_service_cert_pem;
    if (!pem.empty()) {
        GTlsCertificate* certificate =
            g_tls_certificate_new_from_pem(pem.data(), static_cast<gssize>(pem.size()), nullptr);
        if (!certificate) g_error("the service certificate cannot be read");
        const std::string host(mirodel::settings::k_service_host);
        webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
        g_object_unref(certificate);
    }

    webkit_web_context_register_uri_scheme(context, k_scheme, on_bridge_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          k_scheme);
    return context;
}

// The value of "--name=value" among the arguments, or nullptr.
const char* option(int argc, char** argv, const char* name) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
    return nullptr;
}

// The value of `nick` in the enumeration `type`, or exits naming the option.
int enum_value(GType type, const char* option_name, const char* nick) {
    auto* values = static_cast<GEnumClass*>(g_type_class_ref(type));
    const GEnumValue* found = g_enum_get_value_by_nick(values, nick);
    if (!found) g_error("%s: unknown value %s", option_name, nick);
    int value = found->value;
    g_type_class_unref(values);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = make_context();
    if (const char* model = option(argc, argv, "--cache-model"))
        webkit_web_context_set_cache_model(context, static_cast<WebKitCacheModel>(enum_value(
                                                        WEBKIT_TYPE_CACHE_MODEL, "--cache-model", model)));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "engine floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new_with_context(context);
    if (const char* policy = option(argc, argv, "--hardware-acceleration"))
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
            static_cast<WebKitHardwareAccelerationPolicy>(
                enum_value(WEBKIT_TYPE_HARDWARE_ACCELERATION_POLICY, "--hardware-acceleration", policy)));
    gtk_container_add(GTK_CONTAINER(window), view);
    const std::string url(mirodel::settings::k_service_url);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    gtk_widget_show_all(window);

    gtk_main();
    g_object_unref(context);
    return 0;
}
