// Start-up marks for `bench/startup.py --timeline`: loaded with LD_PRELOAD
// into the program (or the engine floor), it wraps the GTK and WebKitGTK
// calls that start-up makes and appends one line per mark to the file named
// by MIRODEL_BENCH_TIMELINE:
//
//     <CLOCK_MONOTONIC ns> <pid> <mark>
//
// The benchmark takes its spawn time from the same clock. Processes that the
// engine starts inherit the library and mark their own start; those inside
// the sandbox cannot see the file and mark nothing.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// Stays -1 when the variable is unset or empty or the file cannot be opened; mark then does
// nothing and the wrappers only forward their calls.
static int timeline_fd = -1;

// Each mark is one unbuffered write to a descriptor opened for appending, so processes sharing the
// file add to its end instead of overwriting each other, and a mark survives a process that ends
// abruptly.
static void mark(const char* what) {
    if (timeline_fd < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[512];
    // Seconds and nanoseconds are joined into one count: 12 s and 345 ns give 12000000345.
    int n = snprintf(line, sizeof line, "%lld %d %s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                     (int)getpid(), what);
    // snprintf returns the length it wanted, which can exceed the buffer, so the write is capped
    // at 511 bytes, without the terminator. A failed write is ignored so that marking cannot
    // disturb the program.
    if (n > 0) (void)!write(timeline_fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

// The result points to a static buffer, which stays valid after the return but is overwritten by
// the next call.
static const char* process_name(void) {
    static char name[64];
    FILE* comm = fopen("/proc/self/comm", "r");
    if (!comm) return "?";
    if (!fgets(name, sizeof name, comm)) name[0] = 0;
    fclose(comm);
    // strcspn stops at the newline or, if there is none, at the terminator, so this holds for an
    // empty name too.
    name[strcspn(name, "\n")] = 0;
    return name;
}

// Runs when the library is loaded, before the program's main, so the "exec" mark comes ahead of
// the wrappers' marks in an ordinary start.
__attribute__((constructor)) static void start(void) {
    const char* path = getenv("MIRODEL_BENCH_TIMELINE");
    // Close-on-exec keeps the descriptor out of programs started from here; each one that loads
    // the library opens the file for itself through the inherited variable.
    if (path && *path) timeline_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    char what[96];
    snprintf(what, sizeof what, "exec %s", process_name());
    mark(what);
}

// RTLD_NEXT looks past this library for the next definition, which is the real function; calling
// it by its plain name would re-enter the wrapper. The pointer is static in each wrapper, so the
// lookup is done once.
#define REAL(name)                        \
    static __typeof__(name)* real_##name; \
    if (!real_##name) real_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

gboolean gtk_init_check(int* argc, char*** argv) {
    REAL(gtk_init_check);
    mark("gtk_init begin");
    gboolean done = real_gtk_init_check(argc, argv);
    mark("gtk_init end");
    return done;
}

// The real gtk_init ends the process when it cannot open a display, leaving a begin mark without
// an end. gtk_init_check returns FALSE instead, and its end mark is still written.
void gtk_init(int* argc, char*** argv) {
    REAL(gtk_init);
    mark("gtk_init begin");
    real_gtk_init(argc, argv);
    mark("gtk_init end");
}

WebKitWebContext* webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* manager) {
    REAL(webkit_web_context_new_with_website_data_manager);
    mark("context new begin");
    WebKitWebContext* context = real_webkit_web_context_new_with_website_data_manager(manager);
    mark("context new end");
    // Lets the sandboxed processes load this library and append their marks.
    Dl_info self;
    // dladdr on a function of this library yields the path it was loaded from, so no path is built
    // in. An open timeline also means that the variable was set at start.
    if (timeline_fd >= 0 && dladdr((void*)mark, &self) && self.dli_fname) {
        gchar* library = g_path_get_dirname(self.dli_fname);
        gchar* marks = g_path_get_dirname(getenv("MIRODEL_BENCH_TIMELINE"));
        // The library's folder is added read-only and the marks' folder writable, because mark
        // appends there. This has to come before the context starts its web processes, and it
        // follows the end mark so that its cost is not counted.
        webkit_web_context_add_path_to_sandbox(context, library, TRUE);
        webkit_web_context_add_path_to_sandbox(context, marks, FALSE);
        g_free(marks);
        g_free(library);
    }
    return context;
}

GTlsCertificate* g_tls_certificate_new_from_pem(const gchar* data, gssize length, GError** error) {
    REAL(g_tls_certificate_new_from_pem);
    mark("certificate from PEM begin");
    GTlsCertificate* certificate = real_g_tls_certificate_new_from_pem(data, length, error);
    mark("certificate from PEM end");
    return certificate;
}

WebKitUserContentManager* webkit_user_content_manager_new(void) {
    REAL(webkit_user_content_manager_new);
    mark("web view begin");
    return real_webkit_user_content_manager_new();
}

// Shares its mark with webkit_user_content_manager_new, so web view work starts under one name
// whether a program makes a content manager first or, like the engine floor, comes straight here.
GtkWidget* webkit_web_view_new_with_context(WebKitWebContext* context) {
    REAL(webkit_web_view_new_with_context);
    mark("web view begin");
    return real_webkit_web_view_new_with_context(context);
}

// Declared here: the library does not build against EGL's headers.
unsigned int eglInitialize(void* display, int* major, int* minor) {
    static unsigned int (*real)(void*, int*, int*);
    if (!real) real = (unsigned int (*)(void*, int*, int*))dlsym(RTLD_NEXT, "eglInitialize");
    mark("eglInitialize begin");
    // If no later library defines eglInitialize, 0 is returned, which is EGL's false, and the
    // caller sees a failed initialisation instead of a jump through a null pointer.
    unsigned int done = real ? real(display, major, minor) : 0;
    mark("eglInitialize end");
    return done;
}

void webkit_cookie_manager_set_persistent_storage(WebKitCookieManager* manager, const gchar* filename,
                                                  WebKitCookiePersistentStorage storage) {
    REAL(webkit_cookie_manager_set_persistent_storage);
    mark("cookie storage begin");
    real_webkit_cookie_manager_set_persistent_storage(manager, filename, storage);
    mark("cookie storage end");
}

void webkit_web_context_set_sandbox_enabled(WebKitWebContext* context, gboolean enabled) {
    REAL(webkit_web_context_set_sandbox_enabled);
    mark("sandbox begin");
    real_webkit_web_context_set_sandbox_enabled(context, enabled);
    mark("sandbox end");
}

void webkit_web_context_allow_tls_certificate_for_host(WebKitWebContext* context,
                                                       GTlsCertificate* certificate, const gchar* host) {
    REAL(webkit_web_context_allow_tls_certificate_for_host);
    mark("tls trust begin");
    real_webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
    mark("tls trust end");
}

// Only the registration is timed. The callback is passed on unwrapped, so requests on the scheme
// leave no marks.
void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                            WebKitURISchemeRequestCallback callback, gpointer data,
                                            GDestroyNotify destroy) {
    REAL(webkit_web_context_register_uri_scheme);
    mark("scheme begin");
    real_webkit_web_context_register_uri_scheme(context, scheme, callback, data, destroy);
    mark("scheme end");
}

GtkWidget* gtk_window_new(GtkWindowType type) {
    REAL(gtk_window_new);
    mark("window new");
    return real_gtk_window_new(type);
}

void gtk_window_set_icon(GtkWindow* window, GdkPixbuf* icon) {
    REAL(gtk_window_set_icon);
    mark("window icon begin");
    real_gtk_window_set_icon(window, icon);
    mark("window icon end");
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    // Indexed by WebKitLoadEvent, so the order must follow the enumeration, from started at 0 to
    // finished at 3.
    static const char* const names[] = {"load started", "load redirected", "load committed", "load finished"};
    // The unsigned cast turns a negative value into a large one, so a single comparison guards
    // both ends of the table.
    if ((unsigned)event < sizeof names / sizeof names[0]) mark(names[event]);
}

static gboolean on_first_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    (void)cr;
    (void)data;
    mark("first view draw");
    // The handler removes itself, so later redraws cost nothing and leave no marks. Returning
    // FALSE lets the view go on to draw itself.
    g_signal_handlers_disconnect_by_func(widget, (gpointer)on_first_draw, NULL);
    return FALSE;
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    REAL(webkit_web_view_load_uri);
    // Both handlers are connected before the real call, so that even a load event raised during it
    // is marked.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    g_signal_connect(view, "draw", G_CALLBACK(on_first_draw), NULL);
    mark("load_uri begin");
    real_webkit_web_view_load_uri(view, uri);
    mark("load_uri end");
}

void gtk_widget_show_all(GtkWidget* widget) {
    REAL(gtk_widget_show_all);
    mark("show begin");
    real_gtk_widget_show_all(widget);
    mark("show end");
}

void gtk_main(void) {
    REAL(gtk_main);
    // Marked before the call only, since gtk_main does not return until the loop quits.
    mark("main loop");
    real_gtk_main();
}

GSubprocess* g_subprocess_launcher_spawnv(GSubprocessLauncher* launcher, const gchar* const* argv,
                                          GError** error) {
    REAL(g_subprocess_launcher_spawnv);
    char what[160];
    // Keeps the last path component: "/usr/bin/env" gives "/env" here and "env" in the mark. An
    // empty or null argument list is named "?".
    const char* program = argv && argv[0] ? strrchr(argv[0], '/') : NULL;
    snprintf(what, sizeof what, "spawn %s", program ? program + 1 : (argv && argv[0] ? argv[0] : "?"));
    mark(what);
    // The two marks around this call bound what the spawn costs the parent; the child's own "exec"
    // mark shows when it began. A null process and its error go back to the caller unchanged.
    GSubprocess* process = real_g_subprocess_launcher_spawnv(launcher, argv, error);
    snprintf(what, sizeof what, "spawned %s", program ? program + 1 : "?");
    mark(what);
    return process;
}
