// The keys users expect of a browser window, which the view does not handle
// itself: reload, zoom (also Ctrl+wheel), find, back and forward. Reloads go
// through the host, which knows when the error page is showing.

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "gtk_backend.h"

namespace shell::gtk {

namespace {

// The zoom steps a browser offers, around 100 %.
constexpr std::array<double, 15> k_zoom_levels{0.3, 0.5,  0.67, 0.8, 0.9, 1.0, 1.1, 1.25,
                                               1.5, 1.75, 2.0,  2.5, 3.0, 4.0, 5.0};

void zoom_step(WebKitWebView* view, int direction) {
    const double level = webkit_web_view_get_zoom_level(view);
    double next = level;
    if (direction > 0) {
        auto it = std::find_if(k_zoom_levels.begin(), k_zoom_levels.end(),
                               [&](double z) { return z > level + 1e-3; });
        if (it != k_zoom_levels.end()) next = *it;
    } else {
        auto it = std::find_if(k_zoom_levels.rbegin(), k_zoom_levels.rend(),
                               [&](double z) { return z < level - 1e-3; });
        if (it != k_zoom_levels.rend()) next = *it;
    }
    webkit_web_view_set_zoom_level(view, next);
}

void reload(WebKitWebView* view, bool from_network) {
    if (WindowHost* host = view_host(view)) host->reload_requested(from_network);
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(data);
    const GdkModifierType mods =
        static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    const bool ctrl = mods == GDK_CONTROL_MASK;
    const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    const bool alt = mods == GDK_MOD1_MASK;
    const guint key = gdk_keyval_to_lower(event->keyval);

    if ((mods == 0 && key == GDK_KEY_F5) || (ctrl && key == GDK_KEY_r)) {
        reload(view, false);
    } else if ((ctrl_shift && key == GDK_KEY_r) || (ctrl && key == GDK_KEY_F5)) {
        reload(view, true);
    } else if ((ctrl || ctrl_shift) &&
               (key == GDK_KEY_plus || key == GDK_KEY_equal || key == GDK_KEY_KP_Add)) {
        zoom_step(view, +1);
    } else if (ctrl && (key == GDK_KEY_minus || key == GDK_KEY_KP_Subtract)) {
        zoom_step(view, -1);
    } else if (ctrl && (key == GDK_KEY_0 || key == GDK_KEY_KP_0)) {
        webkit_web_view_set_zoom_level(view, 1.0);
    } else if (ctrl && key == GDK_KEY_f) {
        show_find_bar(view);
    } else if (alt && key == GDK_KEY_Left) {
        webkit_web_view_go_back(view);
    } else if (alt && key == GDK_KEY_Right) {
        webkit_web_view_go_forward(view);
    } else {
        return FALSE;
    }
    return TRUE;
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
    auto* view = WEBKIT_WEB_VIEW(data);
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP)
        dy = -1;
    else if (event->direction == GDK_SCROLL_DOWN)
        dy = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH)
        dy = event->delta_y;
    if (dy == 0) return TRUE;
    zoom_step(view, dy < 0 ? +1 : -1);
    return TRUE;
}

}  // namespace

void connect_keys(GtkWidget* window, WebKitWebView* view) {
    // On the window, before the view: the page cannot take these keys away.
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), view);
    gtk_widget_add_events(GTK_WIDGET(view), GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), view);
}

}  // namespace shell::gtk
