// The window queries and actions of the command modules, read from GTK and
// WebKitGTK when asked, and the signals that tell the core a window changed.
// GTK works in logical pixels; the scale factor turns them into physical ones.

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "gtk_backend.h"
#include "shell/xdg_folders.h"

namespace shell::gtk {

namespace {

struct Tracked {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    guint pending_change = 0;  // an idle source that tells the host, once
    bool inspector_open = false;
    bool inspector_watched = false;  // its "closed" and "attach" signals are connected
    bool inspector_detach = false;   // opened by us: move it to a window of its own
    bool printing = false;           // a print dialog of this window is up
};

// The windows by label. UI thread only.
std::map<std::string, Tracked, std::less<>>& tracked() {
    static std::map<std::string, Tracked, std::less<>> windows;
    return windows;
}

Result<Tracked*> find(std::string_view label) {
    auto found = tracked().find(label);
    if (found == tracked().end())
        return fail(ErrorCode::NotFound, "window `" + std::string(label) + "` not found");
    return &found->second;
}

std::int64_t physical(int logical, int scale) {
    return static_cast<std::int64_t>(logical) * scale;
}

PhysicalRect physical(const GdkRectangle& rect, int scale) {
    return {{physical(rect.x, scale), physical(rect.y, scale)},
            {physical(rect.width, scale), physical(rect.height, scale)}};
}

bool contains_dark(const char* theme_name) {
    if (!theme_name) return false;
    std::string name(theme_name);
    std::ranges::transform(name, name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.ends_with("-dark") || name.ends_with(":dark") || name.ends_with("_dark");
}

Theme desktop_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return Theme::Light;
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name,
                 nullptr);
    bool dark = prefer_dark || contains_dark(theme_name);
    g_free(theme_name);
    return dark ? Theme::Dark : Theme::Light;
}

// Tells the window's host, once the current burst of signals is over.
void schedule_change(const std::string& label) {
    auto found = tracked().find(label);
    if (found == tracked().end() || found->second.pending_change) return;
    found->second.pending_change = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* label = static_cast<std::string*>(data);
            auto entry = tracked().find(*label);
            if (entry != tracked().end()) {
                entry->second.pending_change = 0;
                if (WindowHost* host = view_host(entry->second.view)) host->window_changed();
            }
            return G_SOURCE_REMOVE;
        },
        new std::string(label), [](gpointer data) { delete static_cast<std::string*>(data); });
}

std::string& label_of(gpointer data) {
    return *static_cast<std::string*>(data);
}

gboolean on_window_event(GtkWidget*, GdkEvent*, gpointer data) {
    schedule_change(label_of(data));
    return FALSE;
}

void on_notify(GObject*, GParamSpec*, gpointer data) {
    schedule_change(label_of(data));
}

void on_theme_setting(GObject*, GParamSpec*, gpointer) {
    for (auto& [label, entry] : tracked()) schedule_change(label);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (WindowHost* host = view_host(view)) host->main_frame_committed();
}

void on_destroy(GtkWidget*, gpointer data) {
    auto found = tracked().find(label_of(data));
    if (found == tracked().end()) return;
    if (found->second.pending_change) g_source_remove(found->second.pending_change);
    tracked().erase(found);
}

gulong connect_label(gpointer instance, const char* signal, GCallback callback, const std::string& label) {
    return g_signal_connect_data(
        instance, signal, callback, new std::string(label),
        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
}

int window_scale(const Tracked& entry) {
    return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(entry.window)));
}

// A print dialog of ours, up and mapped, among the toplevels.
bool print_dialog_shown(GtkWindow* parent) {
    GList* toplevels = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* at = toplevels; at && !shown; at = at->next) {
        auto* window = GTK_WINDOW(at->data);
        shown = window != parent && gtk_window_get_transient_for(window) == parent &&
                gtk_widget_get_mapped(GTK_WIDGET(window)) && GTK_IS_DIALOG(window);
    }
    g_list_free(toplevels);
    return shown;
}

struct PrintJob {
    std::string label;
    std::function<void(Result<void>)> shown;
    guint watch = 0;

    void report(Result<void> outcome) {
        if (!shown) return;
        auto callback = std::move(shown);
        shown = nullptr;
        callback(std::move(outcome));
    }
};

}  // namespace

void track_window(const std::string& label, GtkWindow* window, WebKitWebView* view) {
    tracked()[label] = Tracked{window, view};
    for (const char* signal : {"configure-event", "window-state-event", "focus-in-event", "focus-out-event"})
        connect_label(window, signal, G_CALLBACK(on_window_event), label);
    connect_label(window, "notify::scale-factor", G_CALLBACK(on_notify), label);
    connect_label(window, "destroy", G_CALLBACK(on_destroy), label);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

    static bool settings_watched = false;
    if (!settings_watched) {
        if (GtkSettings* settings = gtk_settings_get_default()) {
            g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), nullptr);
            g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                             G_CALLBACK(on_theme_setting), nullptr);
            settings_watched = true;
        }
    }
}

Result<WindowState> GtkBackend::window_state(std::string_view label) {
    SHELL_TRY_ASSIGN(Tracked * entry, find(label));
    GtkWindow* window = entry->window;
    GtkWidget* widget = GTK_WIDGET(window);
    const int scale = window_scale(*entry);

    WindowState state;
    const char* title = gtk_window_get_title(window);
    state.title = title ? title : "";
    if (GdkWindow* surface = gtk_widget_get_window(widget)) {
        int x = 0, y = 0;
        gdk_window_get_origin(surface, &x, &y);
        state.inner = {{physical(x, scale), physical(y, scale)},
                       {physical(gdk_window_get_width(surface), scale),
                        physical(gdk_window_get_height(surface), scale)}};
        GdkRectangle frame;
        gdk_window_get_frame_extents(surface, &frame);
        state.outer = physical(frame, scale);
        GdkWindowState flags = gdk_window_get_state(surface);
        state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
        state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
        state.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
    } else {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        state.inner.size = {physical(width, scale), physical(height, scale)};
        state.outer.size = state.inner.size;
    }
    state.scale_factor = scale;
    state.maximized = gtk_window_is_maximized(window);
    state.focused = gtk_window_is_active(window);
    state.visible = gtk_widget_is_visible(widget);
    state.decorated = gtk_window_get_decorated(window);
    state.resizable = gtk_window_get_resizable(window);
    // GTK has no setting of its own for these: a window that cannot be
    // resized cannot be maximised, and every normal window can be minimised.
    state.maximizable = state.resizable;
    state.minimizable = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
    state.closable = gtk_window_get_deletable(window);
    state.enabled = gtk_widget_get_sensitive(widget);
    state.theme = desktop_theme();
    return state;
}

Result<PhysicalRect> GtkBackend::webview_bounds(std::string_view label) {
    SHELL_TRY_ASSIGN(Tracked * entry, find(label));
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(entry->view), &allocation);
    return physical(allocation, window_scale(*entry));
}

Result<void> GtkBackend::toggle_maximize(std::string_view label) {
    SHELL_TRY_ASSIGN(Tracked * entry, find(label));
    if (gtk_window_is_maximized(entry->window)) {
        gtk_window_unmaximize(entry->window);
    } else {
        gtk_window_maximize(entry->window);
    }
    return {};
}

void GtkBackend::print(std::string_view label, std::function<void(Result<void>)> shown) {
    auto entry = find(label);
    if (!entry) {
        shown(fail(entry.error()));
        return;
    }
    if ((*entry)->printing) {
        shown(fail(ErrorCode::Failed, "a print dialog of this window is open already"));
        return;
    }
    (*entry)->printing = true;
    // The dialog runs its own loop until it is closed, so it starts from the
    // main loop, not from inside the bridge's request, and a watch reports
    // once it is mapped.
    auto* job = new PrintJob{std::string(label), std::move(shown)};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* job = static_cast<PrintJob*>(data);
            auto entry = find(job->label);
            if (!entry) {
                job->report(fail(entry.error()));
                delete job;
                return G_SOURCE_REMOVE;
            }
            GtkWindow* parent = (*entry)->window;
            job->watch = g_timeout_add(
                50,
                [](gpointer data) -> gboolean {
                    auto* job = static_cast<PrintJob*>(data);
                    auto entry = find(job->label);
                    if (!entry || !print_dialog_shown((*entry)->window)) return G_SOURCE_CONTINUE;
                    job->watch = 0;
                    job->report({});
                    return G_SOURCE_REMOVE;
                },
                job);
            WebKitPrintOperation* operation = webkit_print_operation_new((*entry)->view);
            webkit_print_operation_run_dialog(operation, parent);
            g_object_unref(operation);
            // The dialog is closed again; had the watch not seen it, it never came up.
            if (job->watch) g_source_remove(job->watch);
            if (auto after = find(job->label)) (*after)->printing = false;
            job->report(fail(ErrorCode::Failed, "the print dialog could not be shown"));
            delete job;
            return G_SOURCE_REMOVE;
        },
        job);
}

Result<bool> GtkBackend::toggle_devtools(std::string_view label) {
    SHELL_TRY_ASSIGN(Tracked * entry, find(label));
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(entry->view);
    if (entry->inspector_open) {
        webkit_web_inspector_close(inspector);
        entry->inspector_open = false;
        return false;
    }
    // Developer extras are turned on for this view only, and only now.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(entry->view), TRUE);
    if (!entry->inspector_watched) {
        // Closed by the user as well as by us.
        connect_label(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer data) {
                          auto found = tracked().find(label_of(data));
                          if (found != tracked().end()) found->second.inspector_open = false;
                      }),
                      std::string(label));
        // The engine opens the inspector inside the view and ignores a detach
        // until it is attached; so the first attach after our show is undone
        // from the main loop, and the page keeps its size. Later ones are the
        // user's (the inspector's own dock button).
        connect_label(inspector, "attach",
                      G_CALLBACK(+[](WebKitWebInspector* inspector, gpointer data) -> gboolean {
                          auto found = tracked().find(label_of(data));
                          if (found == tracked().end() || !found->second.inspector_detach) return FALSE;
                          found->second.inspector_detach = false;
                          g_idle_add_full(
                              G_PRIORITY_DEFAULT_IDLE,
                              [](gpointer inspector) -> gboolean {
                                  webkit_web_inspector_detach(WEBKIT_WEB_INSPECTOR(inspector));
                                  return G_SOURCE_REMOVE;
                              },
                              g_object_ref(inspector), g_object_unref);
                          return FALSE;
                      }),
                      std::string(label));
        entry->inspector_watched = true;
    }
    entry->inspector_detach = true;
    webkit_web_inspector_show(inspector);
    entry->inspector_open = true;
    return true;
}

Result<std::vector<MonitorInfo>> GtkBackend::monitors() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return fail(ErrorCode::Failed, "there is no display");
    std::vector<MonitorInfo> all;
    const int count = gdk_display_get_n_monitors(display);
    bool any_primary = false;
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        GdkRectangle area, work;
        gdk_monitor_get_geometry(monitor, &area);
        gdk_monitor_get_workarea(monitor, &work);
        const char* model = gdk_monitor_get_model(monitor);
        MonitorInfo info{model && *model ? model : "monitor " + std::to_string(i + 1), physical(area, scale),
                         physical(work, scale), static_cast<double>(scale),
                         gdk_monitor_is_primary(monitor) != FALSE};
        any_primary |= info.primary;
        all.push_back(std::move(info));
    }
    // X servers without RandR outputs name no primary monitor; GDK treats the
    // first one as the primary then, and so do we.
    if (!any_primary && !all.empty()) all.front().primary = true;
    return all;
}

Result<PhysicalPosition> GtkBackend::cursor_position() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(ErrorCode::Failed, "there is no pointer");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    return PhysicalPosition{physical(x, scale), physical(y, scale)};
}

Result<Theme> GtkBackend::theme() {
    return desktop_theme();
}

Result<std::string> GtkBackend::folder(Folder which, std::string_view identifier) {
    xdg::Environment environment{
        .variable = [](std::string_view name) -> std::optional<std::string> {
            const char* value = std::getenv(std::string(name).c_str());
            if (!value) return std::nullopt;
            return std::string(value);
        },
        .read_file = [](const std::string& path) -> std::optional<std::string> {
            std::ifstream file(path);
            if (!file) return std::nullopt;
            std::ostringstream text;
            text << file.rdbuf();
            return text.str();
        },
        .executable_folder = []() -> Result<std::string> {
            char buffer[PATH_MAX];
            ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
            if (length <= 0) return fail(ErrorCode::Failed, "the executable's path cannot be read");
            std::string path(buffer, static_cast<std::size_t>(length));
            auto slash = path.rfind('/');
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        },
    };
    return xdg::folder(which, identifier, environment);
}

void GtkBackend::start_timer(int interval_ms, std::function<void()> tick) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(interval_ms),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_CONTINUE;
        },
        new std::function<void()>(std::move(tick)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace shell::gtk
