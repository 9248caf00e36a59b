// The Linux launcher of the URL opener service: GIO starts the handler
// registered for the URL's scheme (or the named program) with the URL as one
// argument. No shell ever sees the URL.

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine_environment.h"
#include "shell/platform.h"

namespace shell {

namespace {

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfoPtr = std::unique_ptr<GAppInfo, GObjectUnref>;

// The text after the last "/", or all of it.
std::string_view base_name(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether `name` names this application: its desktop id with or without
// ".desktop", or its executable as a full path or a bare name.
bool names_app(GAppInfo* info, std::string_view name) {
    if (const char* id = g_app_info_get_id(info)) {
        std::string_view id_view(id);
        if (id_view == name) return true;
        constexpr std::string_view k_suffix = ".desktop";
        if (id_view.ends_with(k_suffix) && id_view.substr(0, id_view.size() - k_suffix.size()) == name)
            return true;
    }
    if (const char* executable = g_app_info_get_executable(info)) {
        std::string_view exe_view(executable);
        if (exe_view == name) return true;
        if (name.find('/') == std::string_view::npos && base_name(exe_view) == name) return true;
    }
    return false;
}

// The installed application that `name` names, or null.
AppInfoPtr find_app(std::string_view name) {
    GList* all = g_app_info_get_all();
    AppInfoPtr found;
    for (GList* item = all; item != nullptr; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (!found && names_app(info, name)) found.reset(G_APP_INFO(g_object_ref(info)));
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

// A launch context that leaves out what this process set for its own engine
// (engine_environment.h): a browser started from here must not lose its GL.
std::unique_ptr<GAppLaunchContext, GObjectUnref> launch_context() {
    std::unique_ptr<GAppLaunchContext, GObjectUnref> context(g_app_launch_context_new());
    for (const char* name : gtk::engine_environment()) g_app_launch_context_unsetenv(context.get(), name);
    return context;
}

Result<void> error_value(GError* raw) {
    ErrorPtr error(raw);
    return fail(error && error->message ? std::string(error->message) : std::string("the handler could not be started"));
}

}  // namespace

Result<void> platform_open_url(const std::string& url, const std::optional<std::string>& with) {
    GError* error = nullptr;
    if (!with) {
        if (!g_app_info_launch_default_for_uri(url.c_str(), launch_context().get(), &error))
            return error_value(error);
        return {};
    }

    AppInfoPtr app = find_app(*with);
    if (!app) return fail("no installed application is named " + *with);
    GList uris{};
    uris.data = const_cast<char*>(url.c_str());
    if (!g_app_info_launch_uris(app.get(), &uris, launch_context().get(), &error)) return error_value(error);
    return {};
}

}  // namespace shell
