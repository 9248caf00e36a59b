// Win32 menus over a fake web engine: builds the window `main`, puts a menu
// bar on it and fires its accelerator, then pops up a context menu at a point
// of the web view and picks its second item with the keyboard, as a person
// would. Prints the client area before and after the bar, where the popup
// appeared, and every activation the backend hands back. Ends by closing
// the window, which must end the process with status 0.

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "engine.h"
#include "shell/app.h"
#include "shell/backend.h"
#include "shell/platform.h"
#include "shell/url.h"
#include "shell/window.h"

namespace {

class FakeEngine final : public shell::win32::Engine {
public:
    shell::Result<void> add_document_start_script(const std::wstring&) override { return {}; }
    shell::Result<void> navigate(const std::wstring&) override { return {}; }
    void set_bounds(RECT) override {}
    shell::Result<void> print() override { return {}; }
    shell::Result<void> open_devtools() override { return {}; }
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

HWND main_window() {
    return FindWindowW(L"mirodel-window", nullptr);
}

void report_sizes(const char* when) {
    HWND hwnd = main_window();
    RECT client{}, frame{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    say(std::string(when) + " client " + std::to_string(client.right) + " " + std::to_string(client.bottom) +
        " outer " + std::to_string(frame.right - frame.left) + " " +
        std::to_string(frame.bottom - frame.top));
}

shell::MenuEntry item(std::uint64_t key, std::string text,
                      shell::MenuEntry::Kind kind = shell::MenuEntry::Kind::Normal) {
    shell::MenuEntry entry;
    entry.kind = kind;
    entry.key = key;
    entry.text = std::move(text);
    return entry;
}

// Ctrl and Shift held or let go, as the message loop's key state sees them.
void hold_modifiers(bool down) {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Waits for the popup menu's window, says where it is in the client area,
// and picks the second item with key presses from the keyboard's input
// stream: Down twice (the first press selects the first item), then Enter.
void pick_second_item() {
    HWND menu = nullptr;
    for (int i = 0; i < 500 && !menu; ++i) {
        menu = FindWindowW(L"#32768", nullptr);
        if (!menu || !IsWindowVisible(menu)) {
            menu = nullptr;
            Sleep(10);
        }
    }
    if (!menu) {
        say("no popup menu appeared");
        PostMessageW(main_window(), WM_CLOSE, 0, 0);
        return;
    }
    RECT at{};
    GetWindowRect(menu, &at);
    POINT origin{0, 0};
    ClientToScreen(main_window(), &origin);
    say("popup at " + std::to_string(at.left - origin.x) + " " + std::to_string(at.top - origin.y));
    for (WORD key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        PostMessageW(menu, WM_KEYDOWN, key, 0);
        Sleep(50);
    }
}

}  // namespace

namespace shell::win32 {

Result<std::unique_ptr<Engine>> create_engine(EngineSettings) {
    return std::unique_ptr<Engine>(std::make_unique<FakeEngine>());
}

}  // namespace shell::win32

int wmain() {
    shell::AppBuilder builder(shell::platform_backend());
    builder.setup([](shell::App& app) -> shell::Result<void> {
        auto address = shell::url::parse("https://booking.example.test/");
        if (!address) return shell::fail(address.error());
        shell::WindowBuilder window(app, "main", std::move(*address));
        window.title("menus").inner_size(800, 600);
        auto built = std::move(window).build();
        if (!built) return shell::fail(built.error());
        auto& backend = *app.handle().state()->backend;
        report_sizes("before");

        auto refresh = item(7, "&Refresh");
        refresh.accelerator =
            shell::Accelerator{shell::KeyModifier::Control | shell::KeyModifier::Shift, "K"};
        auto file = item(6, "&File", shell::MenuEntry::Kind::Submenu);
        file.children.push_back(refresh);
        shell::MenuView bar;
        bar.entries.push_back(file);
        auto set = backend.set_window_menu("main", bar, [](std::uint64_t key) {
            say("bar activated " + std::to_string(key));
            hold_modifiers(false);
        });
        if (!set) return shell::fail(set.error());
        report_sizes("after");
        HMENU shown = GetMenu(main_window());
        wchar_t text[64]{};
        GetMenuStringW(GetSubMenu(shown, 0), 0, text, 64, MF_BYPOSITION);
        say("bar item " + std::string(text[0] ? "present" : "missing"));

        // Ctrl+Shift+K as the message loop sees it: the modifiers held, the key pressed.
        hold_modifiers(true);
        PostMessageW(main_window(), WM_KEYDOWN, 'K', 0);

        shell::MenuView context;
        context.entries.push_back(item(1, "Alpha"));
        context.entries.push_back(item(2, "Flagged", shell::MenuEntry::Kind::Check));
        context.entries.push_back(item(3, "Gamma"));
        auto popped =
            backend.popup_menu("main", context, shell::LogicalPosition{200, 120}, [](std::uint64_t key) {
                say("popup activated " + std::to_string(key));
                PostMessageW(main_window(), WM_CLOSE, 0, 0);
            });
        if (!popped) return shell::fail(popped.error());
        std::thread(pick_second_item).detach();
        return {};
    });
    shell::Context context;
    context.record.identifier = "com.mirodel.desktop";
    auto ran = std::move(builder).run(std::move(context));
    say("run failed: " + ran.error().message);
    return 1;
}
