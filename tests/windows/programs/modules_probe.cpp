// The command modules through the Win32 backend, over a fake web engine:
// builds the window `main` as the application does, then sends bridge
// requests as the page script would (from the service's origin, with the
// run's key taken from the bridge's script) and prints each answer as
//   answer <command> <status> <body>
// The checks compare them with what the X server shows. The run goes in
// phases; after each, the probe prints "phase <name>" and waits until the
// file named by MIRODEL_PROBE_GO (a Windows path) holds that name, so that the
// checks can look at the window meanwhile. Closing the window at the end
// ends the process with status 0.

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "context/permissions.h"
#include "fake_engine.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/url.h"
#include "shell/window.h"
#include "win32_text.h"

namespace {

using probe::say;

// The run's key, as the bridge's script carries it.
std::string bridge_key() {
    for (const auto& script : probe::engine.scripts) {
        std::string text = shell::win32::narrow(script);
        const std::string marker = "const key = '";
        auto start = text.find(marker);
        if (start == std::string::npos) continue;
        start += marker.size();
        return text.substr(start, text.find('\'', start) - start);
    }
    return {};
}

std::string origin() {
    std::string url(mirodel::settings::k_service_url);
    return url.substr(0, url.size() - 1);  // without the path's "/"
}

const std::string k_document(32, '7');

// Sends one command; `then` runs with the answer's body once it is answered.
void invoke(const std::string& command, const std::string& args,
            std::function<void(std::string)> then = nullptr) {
    std::string encoded;
    for (unsigned char c : command) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    shell::win32::EngineBridgeRequest request{
        .uri = "mirodel-ipc://localhost/" + encoded,
        .origin = origin(),
        .key = bridge_key(),
        .body = args,
        .document = k_document,
    };
    probe::engine.events.on_bridge_request(
        std::move(request), [command, then](std::optional<shell::BridgeResponse> answer) {
            if (!answer) {
                say("answer " + command + " dropped");
                return;
            }
            say("answer " + command + " " + std::to_string(answer->status) + " " + answer->body);
            if (then) then(answer->body);
        });
}

HWND main_window() {
    return FindWindowW(L"mirodel-window", nullptr);
}

// The window's show state as the system keeps it.
void say_placement() {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(main_window(), &placement);
    say(std::string("placement ") + (placement.showCmd == SW_SHOWMAXIMIZED ? "maximized" : "normal"));
}

std::wstring g_go_file;
std::vector<std::pair<std::string, std::function<void()>>> g_phases;
std::size_t g_next_phase = 0;
std::string g_waiting_for;

// Runs the next phase once the checks have written the name of the one
// before it.
void CALLBACK step(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_waiting_for.empty()) {
        std::ifstream file{std::filesystem::path(g_go_file)};
        std::string word;
        if (!(file >> word) || word != g_waiting_for) return;
        g_waiting_for.clear();
    }
    if (g_next_phase == g_phases.size()) return;
    auto& [name, run] = g_phases[g_next_phase++];
    run();
    say("phase " + name);
    g_waiting_for = name;
}

void queries() {
    for (const char* command :
         {"title",           "inner_size",         "outer_size",       "inner_position", "outer_position",
          "scale_factor",    "is_maximized",       "is_minimized",     "is_fullscreen",  "is_focused",
          "is_visible",      "is_decorated",       "is_resizable",     "is_maximizable", "is_minimizable",
          "is_closable",     "is_enabled",         "is_always_on_top", "theme",          "current_monitor",
          "primary_monitor", "available_monitors", "cursor_position",  "get_all_windows"})
        invoke(std::string("plugin:window|") + command, "{}");
    invoke("plugin:window|monitor_from_point", R"({"x": 5, "y": 5})");
    invoke("plugin:window|monitor_from_point", R"({"x": -5, "y": 5})");
    invoke("plugin:window|title", R"({"label": "side"})");
    invoke("plugin:webview|webview_size", "{}");
    invoke("plugin:webview|webview_position", "{}");
    invoke("plugin:webview|get_all_webviews", "{}");
    invoke("plugin:path|resolve_directory", R"({"directory": "app_data", "path": "db"})");
    invoke("plugin:path|resolve_directory", R"({"directory": "temp"})");
}

void events() {
    // A listener of this document, an emit, and the poll that carries it.
    invoke("plugin:event|listen", R"({"event": "ping", "handler": 1})");
    invoke("plugin:event|emit", R"({"event": "ping", "payload": {"n": 1}})");
    invoke("plugin:channel|fetch", "{}");
    invoke("plugin:event|listen", R"({"event": "window:resized", "handler": 2})");
}

}  // namespace

int wmain() {
    const wchar_t* go = _wgetenv(L"MIRODEL_PROBE_GO");
    if (!go) {
        say("MIRODEL_PROBE_GO is not set");
        return 2;
    }
    g_go_file = go;
    g_phases = {
        {"queries", queries},
        {"maximized",
         [] {
             invoke("plugin:window|internal_toggle_maximize", "{}");
             invoke("plugin:window|is_maximized", "{}");
             invoke("plugin:window|inner_size", "{}");
             say_placement();
         }},
        {"restored",
         [] {
             invoke("plugin:window|internal_toggle_maximize", "{}");
             invoke("plugin:window|is_maximized", "{}");
             say_placement();
             invoke("plugin:webview|print", "{}");
             say("prints " + std::to_string(probe::engine.prints));
             invoke("plugin:webview|internal_toggle_devtools", "{}");
             say("devtools " + std::to_string(probe::engine.devtools));
             events();
         }},
        {"resized",
         [] {
             // A poll held open, then a resize of the client area to 1000x700.
             invoke("plugin:channel|fetch", "{}");
             HWND hwnd = main_window();
             RECT frame{0, 0, 1000, 700};
             AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE, 0);
             SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
             invoke("plugin:window|inner_size", "{}");
         }},
        {"done", [] { PostMessageW(main_window(), WM_CLOSE, 0, 0); }},
    };

    shell::AppBuilder builder(shell::platform_backend());
    builder.setup([](shell::App& app) -> shell::Result<void> {
        auto address = shell::url::parse(mirodel::settings::k_service_url);
        if (!address) return shell::fail(address.error());
        shell::WindowBuilder builder(app, "main", std::move(*address));
        builder.title("ハルモリ").inner_size(1280, 800).resizable(shell::Resizable::Yes);
        auto built = std::move(builder).build();
        if (!built) return shell::fail(built.error());
        SetTimer(nullptr, 0, 100, step);
        return {};
    });
    shell::Context context;
    context.record.identifier = "com.mirodel.desktop";
    context.record.product_name = "ハルモリ";
    if (auto frontend = shell::url::parse(mirodel::settings::k_service_url))
        context.record.frontend_address = *frontend;
    context.authority = mirodel::make_authority();
    auto ran = std::move(builder).run(std::move(context));
    say("run failed: " + ran.error().message);
    return 1;
}
