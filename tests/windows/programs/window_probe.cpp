// The Win32 window code over a fake web engine: builds the window `main` as
// the application does and prints what the window looks like from outside,
// what the engine was asked to do, and how a new-window request travels.
// Ends by closing the window, which must end the process with status 0.

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/url.h"
#include "shell/window.h"
#include "win32_text.h"

namespace {

struct Recorded {
    bool in_engine_event = false;
    int handler_calls = 0;
};
Recorded g_recorded;

using probe::say;

HWND main_window() { return FindWindowW(L"mirodel-window", nullptr); }

void report_window() {
    HWND hwnd = main_window();
    RECT client{}, frame{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    say("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    long dx = (frame.left + frame.right) - (monitor.rcWork.left + monitor.rcWork.right);
    long dy = (frame.top + frame.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom);
    say("centre offset " + std::to_string(dx / 2) + " " + std::to_string(dy / 2));

    // The smallest outer size the window allows, less its frame.
    MINMAXINFO limits{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    long frame_width = (frame.right - frame.left) - client.right;
    long frame_height = (frame.bottom - frame.top) - client.bottom;
    say("minimum " + std::to_string(limits.ptMinTrackSize.x - frame_width) + " " +
        std::to_string(limits.ptMinTrackSize.y - frame_height));

    wchar_t title[64]{};
    GetWindowTextW(hwnd, title, 64);
    say("title " + shell::win32::narrow(title));
    say(std::string("visible ") + (IsWindowVisible(hwnd) ? "yes" : "no"));
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    say(std::string("resizable ") + ((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX) ? "yes" : "no"));
    say(std::string("icon ") + (SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0) ? "yes" : "no"));
}

shell::NewWindowAnswer on_new_window(shell::url::Url url, shell::NewWindowFeatures) {
    ++g_recorded.handler_calls;
    say(std::string("new window ") + (g_recorded.in_engine_event ? "inside" : "outside") + " the engine event: " +
        url.href());
    // Done: closing the last window ends the run.
    PostMessageW(main_window(), WM_CLOSE, 0, 0);
    return shell::NewWindowAnswer::Refuse;
}

}  // namespace

int wmain() {
    shell::AppBuilder builder(shell::platform_backend());
    builder.setup([](shell::App& app) -> shell::Result<void> {
        auto address = shell::url::parse("https://booking.example.test/");
        if (!address) return shell::fail(address.error());
        shell::WindowBuilder builder(app, "main", std::move(*address));
        builder.title("ハルモリ")
            .inner_size(1280, 800)
            .min_inner_size(800, 600)
            .resizable(shell::Resizable::Yes)
            .centred()
            .on_new_window(on_new_window);
        auto built = std::move(builder).build();
        if (!built) return shell::fail(built.error());
        report_window();
        say("profile " + shell::win32::narrow(probe::engine.profile_folder));
        for (auto& url : probe::engine.navigations) say("navigate " + shell::win32::narrow(url));
        say("scripts " + std::to_string(probe::engine.scripts.size()));

        // A request as the engine reports it: not yet normalised, and a
        // second one whose URL does not parse, which must not reach the handler.
        g_recorded.in_engine_event = true;
        probe::engine.events.on_new_window(L"http://[::1", {});
        probe::engine.events.on_new_window(L"HTTPS://Example.test/a b?q#f", {});
        g_recorded.in_engine_event = false;
        say("handler calls inside the event " + std::to_string(g_recorded.handler_calls));
        return {};
    });
    shell::Context context;
    context.record.identifier = "com.mirodel.desktop";
    // As the program's context does: the icon decoded once, from the icon group.
    context.default_icon = shell::load_default_window_icon();
    auto ran = std::move(builder).run(std::move(context));
    say("run failed: " + ran.error().message);
    return 1;
}
