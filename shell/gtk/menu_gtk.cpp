// Native menus on GTK: context menus (GtkMenu) and the window's menu bar
// (GtkMenuBar above the web view in the window's box), made afresh from the
// core's MenuView each time, with accelerators in a per-window accel group.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>

#include "gtk_backend.h"
#include "image_gtk.h"

namespace shell::gtk {

namespace {

constexpr const char* k_label_key = "mirodel-window-label";
constexpr const char* k_box_key = "mirodel-window-box";
constexpr const char* k_view_key = "mirodel-window-view";
constexpr const char* k_bar_key = "mirodel-window-menu-bar";
constexpr const char* k_accel_key = "mirodel-window-accel-group";
constexpr const char* k_shared_key = "mirodel-menu-shared";
constexpr const char* k_entry_key = "mirodel-menu-entry";

// What every item of one shown menu needs when it is activated.
struct Shared {
    MenuActivation on_activate;
    AboutInfo about;
    GtkWindow* window = nullptr;  // not owned; the menu dies with it
};

struct EntryData {
    std::uint64_t key = 0;
    MenuEntry::Kind kind = MenuEntry::Kind::Normal;
    PredefinedAction action = PredefinedAction::Copy;
};

// "&File" and "&&" become GTK's "_File" and "&"; a literal "_" is doubled.
std::string mnemonic_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out.push_back('&');
                ++i;
            } else {
                out.push_back('_');
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string default_text(PredefinedAction action) {
    switch (action) {
        case PredefinedAction::Copy:
            return "_Copy";
        case PredefinedAction::Cut:
            return "Cu_t";
        case PredefinedAction::Paste:
            return "_Paste";
        case PredefinedAction::SelectAll:
            return "Select _All";
        case PredefinedAction::Undo:
            return "_Undo";
        case PredefinedAction::Redo:
            return "_Redo";
        case PredefinedAction::CloseWindow:
            return "_Close Window";
        case PredefinedAction::About:
            return "_About";
    }
    return {};
}

// The keys the web view itself answers for the editing items: shown beside
// them, never bound, so that the page's own key handling stays as it is.
std::optional<std::pair<guint, GdkModifierType>> shown_keys(PredefinedAction action) {
    switch (action) {
        case PredefinedAction::Copy:
            return std::pair{guint{GDK_KEY_c}, GDK_CONTROL_MASK};
        case PredefinedAction::Cut:
            return std::pair{guint{GDK_KEY_x}, GDK_CONTROL_MASK};
        case PredefinedAction::Paste:
            return std::pair{guint{GDK_KEY_v}, GDK_CONTROL_MASK};
        case PredefinedAction::SelectAll:
            return std::pair{guint{GDK_KEY_a}, GDK_CONTROL_MASK};
        case PredefinedAction::Undo:
            return std::pair{guint{GDK_KEY_z}, GDK_CONTROL_MASK};
        case PredefinedAction::Redo:
            return std::pair{guint{GDK_KEY_z},
                             static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)};
        default:
            return std::nullopt;
    }
}

guint keyval_for(const std::string& key) {
    if (key.size() == 1) {
        char c = key[0];
        if (c >= 'A' && c <= 'Z') return GDK_KEY_a + static_cast<guint>(c - 'A');
        if (c >= '0' && c <= '9') return GDK_KEY_0 + static_cast<guint>(c - '0');
        return gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c)));
    }
    if (key[0] == 'F' && key.size() <= 3)
        return GDK_KEY_F1 + static_cast<guint>(std::stoi(key.substr(1)) - 1);
    static const std::pair<const char*, guint> named[] = {
        {"Space", GDK_KEY_space},
        {"Tab", GDK_KEY_Tab},
        {"Enter", GDK_KEY_Return},
        {"Escape", GDK_KEY_Escape},
        {"Backspace", GDK_KEY_BackSpace},
        {"Delete", GDK_KEY_Delete},
        {"Insert", GDK_KEY_Insert},
        {"Home", GDK_KEY_Home},
        {"End", GDK_KEY_End},
        {"PageUp", GDK_KEY_Page_Up},
        {"PageDown", GDK_KEY_Page_Down},
        {"Up", GDK_KEY_Up},
        {"Down", GDK_KEY_Down},
        {"Left", GDK_KEY_Left},
        {"Right", GDK_KEY_Right},
        {"Plus", GDK_KEY_plus},
    };
    for (const auto& [name, value] : named)
        if (key == name) return value;
    return 0;
}

GdkModifierType modifiers_for(KeyModifier modifiers) {
    unsigned mask = 0;
    if (has_modifier(modifiers, KeyModifier::Shift)) mask |= GDK_SHIFT_MASK;
    if (has_modifier(modifiers, KeyModifier::Control)) mask |= GDK_CONTROL_MASK;
    if (has_modifier(modifiers, KeyModifier::Alt)) mask |= GDK_MOD1_MASK;
    if (has_modifier(modifiers, KeyModifier::Super)) mask |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mask);
}

WebKitWebView* window_view(GtkWindow* window) {
    return window ? static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), k_view_key)) : nullptr;
}

void show_about(const Shared& shared) {
    GtkWidget* dialog = gtk_about_dialog_new();
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), shared.about.name.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), shared.about.version.c_str());
    if (shared.window) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), shared.window);
        if (GList* icons = gtk_window_get_icon_list(shared.window)) {
            gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), GDK_PIXBUF(icons->data));
            g_list_free(icons);
        }
    }
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

void run_predefined(const Shared& shared, PredefinedAction action) {
    WebKitWebView* view = window_view(shared.window);
    const char* command = nullptr;
    switch (action) {
        case PredefinedAction::Copy:
            command = WEBKIT_EDITING_COMMAND_COPY;
            break;
        case PredefinedAction::Cut:
            command = WEBKIT_EDITING_COMMAND_CUT;
            break;
        case PredefinedAction::Paste:
            command = WEBKIT_EDITING_COMMAND_PASTE;
            break;
        case PredefinedAction::SelectAll:
            command = WEBKIT_EDITING_COMMAND_SELECT_ALL;
            break;
        case PredefinedAction::Undo:
            command = WEBKIT_EDITING_COMMAND_UNDO;
            break;
        case PredefinedAction::Redo:
            command = WEBKIT_EDITING_COMMAND_REDO;
            break;
        case PredefinedAction::CloseWindow:
            // As if the user closed it: the window's usual close path runs.
            if (shared.window) gtk_window_close(shared.window);
            return;
        case PredefinedAction::About:
            show_about(shared);
            return;
    }
    if (view && command) webkit_web_view_execute_editing_command(view, command);
}

struct Pending {
    std::shared_ptr<Shared> shared;
    EntryData entry;
};

// Activations are handed on from the main loop, after GTK has finished with
// the menu: the core may replace the very menu bar the item sits in.
gboolean deliver(gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    if (pending->entry.kind == MenuEntry::Kind::Predefined)
        run_predefined(*pending->shared, pending->entry.action);
    else if (pending->shared->on_activate)
        pending->shared->on_activate(pending->entry.key);
    return G_SOURCE_REMOVE;
}

void on_item_activate(GtkMenuItem* item, gpointer) {
    // A submenu's own item only opens it.
    if (gtk_menu_item_get_submenu(item)) return;
    auto* shared = static_cast<std::shared_ptr<Shared>*>(g_object_get_data(G_OBJECT(item), k_shared_key));
    auto* entry = static_cast<EntryData*>(g_object_get_data(G_OBJECT(item), k_entry_key));
    if (!shared || !entry) return;
    g_idle_add(deliver, new Pending{*shared, *entry});
}

GtkWidget* make_icon(const Image& icon) {
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
        return nullptr;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width) * 4);
    g_bytes_unref(bytes);
    int size = 16;
    gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, size, size, GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    GtkWidget* image = gtk_image_new_from_pixbuf(scaled);
    g_object_unref(scaled);
    return image;
}

void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const std::shared_ptr<Shared>& shared,
          GtkAccelGroup* accels);

GtkWidget* make_item(const MenuEntry& entry, const std::shared_ptr<Shared>& shared, GtkAccelGroup* accels) {
    if (entry.kind == MenuEntry::Kind::Separator) return gtk_separator_menu_item_new();

    std::string text = entry.kind == MenuEntry::Kind::Predefined && entry.text.empty()
                           ? default_text(entry.action)
                           : mnemonic_text(entry.text);
    GtkWidget* item = entry.kind == MenuEntry::Kind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    GtkWidget* label = gtk_accel_label_new(text.c_str());
    gtk_label_set_use_underline(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    GtkWidget* icon = entry.icon ? make_icon(*entry.icon) : nullptr;
    if (icon) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_pack_start(GTK_BOX(box), icon, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        gtk_container_add(GTK_CONTAINER(item), label);
    }
    // Set before "activate" is connected: setting the state activates the item.
    if (entry.kind == MenuEntry::Kind::Check)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    gtk_widget_set_sensitive(item, entry.enabled);

    if (entry.kind == MenuEntry::Kind::Submenu) {
        GtkWidget* submenu = gtk_menu_new();
        if (accels) gtk_menu_set_accel_group(GTK_MENU(submenu), accels);
        fill(GTK_MENU_SHELL(submenu), entry.children, shared, accels);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        return item;
    }

    if (entry.kind == MenuEntry::Kind::Predefined) {
        if (auto keys = shown_keys(entry.action))
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keys->first, keys->second);
    } else if (entry.accelerator) {
        guint keyval = keyval_for(entry.accelerator->key);
        GdkModifierType mods = modifiers_for(entry.accelerator->modifiers);
        if (accels && keyval && gtk_accelerator_valid(keyval, mods))
            gtk_widget_add_accelerator(item, "activate", accels, keyval, mods, GTK_ACCEL_VISIBLE);
        else if (keyval)
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval, mods);
    }
    g_object_set_data_full(G_OBJECT(item), k_shared_key, new std::shared_ptr<Shared>(shared),
                           [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
    g_object_set_data_full(G_OBJECT(item), k_entry_key, new EntryData{entry.key, entry.kind, entry.action},
                           [](gpointer data) { delete static_cast<EntryData*>(data); });
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), nullptr);
    return item;
}

void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const std::shared_ptr<Shared>& shared,
          GtkAccelGroup* accels) {
    for (const auto& entry : entries) gtk_menu_shell_append(shell, make_item(entry, shared, accels));
}

Result<GtkWindow*> find_window(std::string_view label) {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(at->data), k_label_key));
        if (name && label == name) found = GTK_WINDOW(at->data);
    }
    g_list_free(windows);
    if (!found) return fail(ErrorCode::NotFound, "there is no window labelled `" + std::string(label) + "`");
    return found;
}

gboolean destroy_later(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    return G_SOURCE_REMOVE;
}

// A popup menu goes once it closes; later, because GTK activates the chosen
// item after the menu has been deactivated.
void on_popup_deactivate(GtkMenuShell* menu, gpointer) {
    g_idle_add(destroy_later, menu);
}

}  // namespace

void set_window_parts(GtkWindow* window, std::string_view label, GtkBox* box, WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(window), k_label_key, g_strndup(label.data(), label.size()), g_free);
    g_object_set_data(G_OBJECT(window), k_box_key, box);
    g_object_set_data(G_OBJECT(window), k_view_key, view);
}

Result<void> GtkBackend::popup_menu(std::string_view label, const MenuView& view,
                                    std::optional<LogicalPosition> at, MenuActivation on_activate) {
    SHELL_TRY_ASSIGN(GtkWindow * window, find_window(label));
    GtkWidget* web_view = GTK_WIDGET(window_view(window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (!web_view || !surface) return fail(ErrorCode::Failed, "the window is not on the screen");

    auto shared = std::make_shared<Shared>(Shared{std::move(on_activate), view.about, window});
    GtkWidget* menu = gtk_menu_new();
    fill(GTK_MENU_SHELL(menu), view.entries, shared, nullptr);
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), web_view, nullptr);
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_popup_deactivate), nullptr);

    // The place, in the toplevel's coordinates: the given point in the web
    // view, or where the pointer is now.
    GdkRectangle place{0, 0, 1, 1};
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
    if (at) {
        gtk_widget_translate_coordinates(web_view, GTK_WIDGET(window), static_cast<int>(at->x),
                                         static_cast<int>(at->y), &place.x, &place.y);
    } else if (pointer) {
        gdk_window_get_device_position(surface, pointer, &place.x, &place.y, nullptr);
    }
    // The call comes from the page, not from an input event: GTK is given a
    // button press of the pointer to take its grab from, as a right click
    // would have.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(surface));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = GDK_BUTTON_SECONDARY;
    if (pointer) gdk_event_set_device(trigger, pointer);
    gtk_menu_popup_at_rect(GTK_MENU(menu), surface, &place, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger);
    gdk_event_free(trigger);
    return {};
}

Result<void> GtkBackend::set_window_menu(std::string_view label, const std::optional<MenuView>& view,
                                         MenuActivation on_activate) {
    SHELL_TRY_ASSIGN(GtkWindow * window, find_window(label));
    auto* box = static_cast<GtkBox*>(g_object_get_data(G_OBJECT(window), k_box_key));
    if (!box) return fail(ErrorCode::Failed, "the window has no room for a menu bar");

    if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), k_bar_key))) {
        g_object_set_data(G_OBJECT(window), k_bar_key, nullptr);
        gtk_widget_destroy(old);
    }
    if (!view) return {};

    auto* accels = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), k_accel_key));
    if (!accels) {
        accels = gtk_accel_group_new();
        gtk_window_add_accel_group(window, accels);
        g_object_set_data_full(G_OBJECT(window), k_accel_key, accels, g_object_unref);
    }
    auto shared = std::make_shared<Shared>(Shared{std::move(on_activate), view->about, window});
    GtkWidget* bar = gtk_menu_bar_new();
    fill(GTK_MENU_SHELL(bar), view->entries, shared, accels);
    gtk_box_pack_start(box, bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(box, bar, 0);
    gtk_widget_show_all(bar);
    g_object_set_data(G_OBJECT(window), k_bar_key, bar);
    return {};
}

Result<Image> GtkBackend::decode_image(std::span<const std::uint8_t> encoded, std::size_t max_rgba_bytes) {
    return gtk::decode_image(encoded, max_rgba_bytes);
}

}  // namespace shell::gtk
