// The menu module through the Win32 backend, over a fake web engine: the
// probe calls the module as the service's page would (tests/windows/programs/
// probe_bridge.h), puts a menu bar on the window and fires its accelerator,
// then pops up a context menu at a point of the web view and picks its second
// item, a check item, with the keyboard, as a person would. Once both
// activations have reached the page it pops up a menu of one predefined copy
// item and picks it, which must reach the engine's editing command, and then
// closes the window, which must end the process with status 0. It prints
// every answer, among them the polls that carry the activations back to the
// page, the client area before and after the bar, where the popup appeared,
// and the editing commands the engine was given.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>

#include "fake_engine.h"
#include "probe_bridge.h"
#include "win32_text.h"

namespace {

using nlohmann::json;
using probe::say;

int g_heard = 0;  // activations the page has been told of

HWND main_window() {
    return FindWindowW(L"mirodel-window", nullptr);
}

void report_sizes(const char* when) {
    HWND hwnd = main_window();
    RECT client{}, frame{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    say(std::string(when) + " " + std::to_string(client.right) + " " + std::to_string(client.bottom) + " " +
        std::to_string(frame.right - frame.left) + " " + std::to_string(frame.bottom - frame.top));
}

// Makes a menu item through the page API; its resource id, or 0.
std::uint64_t make(const json& args) {
    std::uint64_t rid = 0;
    probe::invoke("plugin:menu|new", args.dump(), [&rid](std::string body) {
        auto answer = json::parse(body, nullptr, false);
        if (answer.is_object()) rid = answer.value("rid", std::uint64_t{0});
    });
    return rid;
}

void hold_modifiers(bool down);
void pick_item(int downs);
void pop_up_editing_menu();

// Keeps one poll open, as the page's events script does; each answer carries
// the activations queued since the last. The first is the accelerator's:
// the modifiers go up before the popup's keys.
void poll() {
    probe::invoke("plugin:channel|fetch", "{}", [](std::string body) {
        hold_modifiers(false);
        auto answer = json::parse(body, nullptr, false);
        if (answer.is_object()) g_heard += static_cast<int>(answer.value("items", json::array()).size());
        if (g_heard >= 2) {
            pop_up_editing_menu();
        } else {
            poll();
        }
    });
}

// Ctrl and Shift held or let go, as the message loop's key state sees them.
void hold_modifiers(bool down) {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Waits for the popup menu's window, says where it is in the client area,
// and picks an item with key presses to the menu: Down `downs` times (the
// first press selects the first item), then Enter.
void pick_item(int downs) {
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
    for (int i = 0; i <= downs; ++i) {
        PostMessageW(menu, WM_KEYDOWN, i < downs ? VK_DOWN : VK_RETURN, 0);
        Sleep(50);
    }
}

void pop_up_editing_menu() {
    probe::engine.on_editing = [](shell::PredefinedAction action) {
        say(action == shell::PredefinedAction::Copy ? "editing copy" : "editing another command");
        PostMessageW(main_window(), WM_CLOSE, 0, 0);
    };
    auto menu = make({{"kind", "menu"}, {"handler", 3}});
    json items = {make({{"kind", "predefined"}, {"predefined", "copy"}})};
    probe::invoke("plugin:menu|append", json{{"rid", menu}, {"items", items}}.dump());
    probe::invoke("plugin:menu|popup", json{{"rid", menu}, {"at", {{"x", 300}, {"y", 200}}}}.dump());
    std::thread(pick_item, 1).detach();
}

void CALLBACK run_page(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    report_sizes("before");
    auto bar = make({{"kind", "menu"}, {"handler", 1}});
    auto file = make({{"kind", "submenu"}, {"text", "&File"}});
    auto refresh = make({{"id", "refresh"}, {"text", "&Refresh"}, {"accelerator", "CmdOrCtrl+Shift+K"}});
    probe::invoke("plugin:menu|append", json{{"rid", file}, {"items", {refresh}}}.dump());
    probe::invoke("plugin:menu|append", json{{"rid", bar}, {"items", {file}}}.dump());
    probe::invoke("plugin:menu|set_as_window_menu", json{{"rid", bar}}.dump());
    report_sizes("after");
    wchar_t text[64]{};
    GetMenuStringW(GetSubMenu(GetMenu(main_window()), 0), 0, text, 64, MF_BYPOSITION);
    say("bar item " + shell::win32::narrow(text));
    poll();

    // Ctrl+Shift+K as the message loop sees it: the modifiers held, the key pressed.
    hold_modifiers(true);
    PostMessageW(main_window(), WM_KEYDOWN, 'K', 0);

    auto context = make({{"kind", "menu"}, {"handler", 2}});
    json items = {make({{"id", "alpha"}, {"text", "Alpha"}}),
                  make({{"kind", "check"}, {"id", "flag"}, {"text", "Flagged"}}),
                  make({{"id", "gamma"}, {"text", "Gamma"}})};
    probe::invoke("plugin:menu|append", json{{"rid", context}, {"items", items}}.dump());
    probe::invoke("plugin:menu|popup", json{{"rid", context}, {"at", {{"x", 200}, {"y", 120}}}}.dump());
    std::thread(pick_item, 2).detach();
}

}  // namespace

int wmain() {
    return probe::run_service_window(
        "menus", [](shell::WindowBuilder& window) { window.title("menus").inner_size(800, 600); }, 10,
        run_page);
}
