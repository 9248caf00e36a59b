// The window queries and actions of the command modules, read from Win32 when
// asked. The process is per-monitor DPI aware, so every rectangle here is in
// physical pixels.

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "win32_backend.h"
#include "win32_text.h"
#include "window_registry.h"

namespace shell::win32 {

namespace {

// The right and bottom edges of a RECT lie just outside it, so the plain difference is the size:
// left 100 and right 900 give a width of 800.
PhysicalRect to_rect(const RECT& rect) {
    return {{rect.left, rect.top}, {rect.right - rect.left, rect.bottom - rect.top}};
}

// The client area on the screen.
RECT client_on_screen(HWND hwnd) {
    // GetClientRect reports a rectangle whose corner is 0,0, so moving it by the screen position
    // of that corner is enough. An 800 by 600 client area at 108,131 becomes 108,131 to 908,731.
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT corner{0, 0};
    ClientToScreen(hwnd, &corner);
    OffsetRect(&client, corner.x, corner.y);
    return client;
}

// Apps follow the "AppsUseLightTheme" setting: 0 is dark; without it, light.
Theme system_theme() {
    // A value of another type makes the read fail and so also means light.
    DWORD value = 1;
    DWORD size = sizeof value;
    LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return read == ERROR_SUCCESS && value == 0 ? Theme::Dark : Theme::Light;
}

// A monitor's DPI through shcore's GetDpiForMonitor (Windows 8.1 on), else
// the system's.
UINT monitor_dpi(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // The lookup runs once, on the first call, and shcore stays loaded because the pointer into it
    // is kept. Finding the function at run time lets the program start on systems that do not have
    // it.
    static auto get = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0, y = 0;
    if (get && SUCCEEDED(get(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x) return x;
    HDC screen = GetDC(nullptr);
    UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    // 96 DPI is a scale of 100%, so callers that divide by 96.0 then get 1.0.
    return dpi ? dpi : 96;
}

// Called by EnumDisplayMonitors once per monitor; `data` is the vector that monitors() passes in.
BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
    auto& all = *reinterpret_cast<std::vector<MonitorInfo>*>(data);
    // The size set below tells GetMonitorInfoW that this is the extended structure, which is what
    // makes it fill in szDevice.
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    // A monitor that cannot be read is skipped. Returning FALSE would stop the enumeration and
    // make monitors() report a failure for the whole list.
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    // The scale factor is relative to 96 DPI: 144 gives 1.5.
    all.push_back({narrow(info.szDevice), to_rect(info.rcMonitor), to_rect(info.rcWork),
                   monitor_dpi(monitor) / 96.0, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

Result<std::wstring> known_folder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    HRESULT got = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    // The text is copied before the system's buffer is freed. The buffer has to be freed after a
    // failed call too, and CoTaskMemFree accepts null.
    std::wstring folder = SUCCEEDED(got) && path ? path : L"";
    CoTaskMemFree(path);
    if (folder.empty())
        return fail(ErrorCode::Failed,
                    "the folder is unknown: " + system_message(static_cast<unsigned long>(got)));
    return folder;
}

Result<std::wstring> executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return fail_with_last_error("the executable's path cannot be read");
        // A length equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    auto slash = path.find_last_of(L"\\/");
    // C:\App\shell.exe gives C:\App. A path without a separator is returned whole.
    return slash == std::wstring::npos ? path : path.substr(0, slash);
}

Result<std::wstring> temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return fail_with_last_error("the temporary folder is unknown");
    std::wstring folder(buffer, length);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

// The thread timers and what each runs.
std::map<UINT_PTR, std::function<void()>>& timers() {
    // Entries of a std::map stay in place when others are added, so a tick may start another timer
    // while its own function is running.
    static std::map<UINT_PTR, std::function<void()>> all;
    return all;
}

// Runs when the thread that set the timer dispatches its WM_TIMER message. An id without an entry
// is ignored.
void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD) {
    auto found = timers().find(id);
    if (found != timers().end()) found->second();
}

}  // namespace

Result<WindowState> Win32Backend::window_state(std::string_view label) {
    SHELL_TRY_ASSIGN(WindowHandle window, find_window(label));
    HWND hwnd = window.hwnd;
    WindowState state;
    int length = GetWindowTextLengthW(hwnd);
    // One more character leaves room for the terminator. The reported length can be larger than
    // the real title, so the string is then cut to the count GetWindowTextW copied.
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, title.data(), length + 1)));
    state.title = narrow(title);

    RECT frame{};
    GetWindowRect(hwnd, &frame);
    state.outer = to_rect(frame);
    state.inner = to_rect(client_on_screen(hwnd));
    // A window at 120 DPI gives 1.25.
    state.scale_factor = window_dpi(hwnd) / 96.0;

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    state.maximized = IsZoomed(hwnd);
    state.minimized = IsIconic(hwnd);
    // Full screen: no caption, and the window covers its whole monitor.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    // WS_CAPTION is made of two style bits. Full screen needs both to be clear, while `decorated`
    // below needs both to be set, so a window with just one of them is neither. The comparison
    // uses the whole monitor and not its work area, so a window that stops at the taskbar does not
    // count.
    state.fullscreen = !(style & WS_CAPTION) && EqualRect(&frame, &monitor.rcMonitor);
    state.focused = GetForegroundWindow() == hwnd;
    state.visible = IsWindowVisible(hwnd);
    state.decorated = (style & WS_CAPTION) == WS_CAPTION;
    state.resizable = style & WS_THICKFRAME;
    state.maximizable = style & WS_MAXIMIZEBOX;
    state.minimizable = style & WS_MINIMIZEBOX;
    // FALSE asks for the window's current system menu; TRUE would reset it to the default one.
    HMENU system_menu = GetSystemMenu(hwnd, FALSE);
    UINT close_state = system_menu ? GetMenuState(system_menu, SC_CLOSE, MF_BYCOMMAND) : 0;
    // A state of -1 means the menu has no Close item. The window is closable when it has the
    // system menu style and its Close item is present and neither disabled nor grayed.
    state.closable = (style & WS_SYSMENU) && close_state != static_cast<UINT>(-1) &&
                     !(close_state & (MF_DISABLED | MF_GRAYED));
    state.enabled = IsWindowEnabled(hwnd);
    state.always_on_top = ex_style & WS_EX_TOPMOST;
    // This is the user's setting for all apps, not something read from this window.
    state.theme = system_theme();
    return state;
}

Result<PhysicalRect> Win32Backend::webview_bounds(std::string_view label) {
    SHELL_TRY_ASSIGN(WindowHandle window, find_window(label));
    if (!window.engine)
        return fail(ErrorCode::Failed,
                    "the web view of window `" + std::string(label) + "` is not there yet");
    // The bounds come from the registry's handle, not from a Win32 query.
    return to_rect(window.webview_bounds);
}

Result<void> Win32Backend::toggle_maximize(std::string_view label) {
    SHELL_TRY_ASSIGN(WindowHandle window, find_window(label));
    // ShowWindow returns whether the window was visible before, not whether it succeeded, so its
    // result is not used.
    ShowWindow(window.hwnd, IsZoomed(window.hwnd) ? SW_RESTORE : SW_MAXIMIZE);
    return {};
}

// Each path calls `shown` exactly once, and does so before this method returns.
void Win32Backend::print(std::string_view label, std::function<void(Result<void>)> shown) {
    auto window = find_window(label);
    if (!window) return shown(fail(window.error()));
    if (!window->engine) return shown(fail(ErrorCode::Failed, "the web view is not there yet"));
    // The engine shows its print UI and returns once it is up.
    shown(window->engine->print());
}

// The engine can open its developer tools but not close them (the user closes
// their window), so the toggle opens them and says so.
Result<bool> Win32Backend::toggle_devtools(std::string_view label) {
    SHELL_TRY_ASSIGN(WindowHandle window, find_window(label));
    if (!window.engine) return fail(ErrorCode::Failed, "the web view is not there yet");
    SHELL_TRY(window.engine->open_devtools());
    return true;
}

Result<std::vector<MonitorInfo>> Win32Backend::monitors() {
    std::vector<MonitorInfo> all;
    // The callback runs inside this call, so it can safely be given the address of a local vector.
    if (!EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&all)))
        return fail_with_last_error("the monitors cannot be listed");
    return all;
}

Result<PhysicalPosition> Win32Backend::cursor_position() {
    POINT point{};
    if (!GetCursorPos(&point)) return fail_with_last_error("the cursor position cannot be read");
    // These are screen coordinates, which are negative on a monitor left of or above the primary
    // one.
    return PhysicalPosition{point.x, point.y};
}

Result<Theme> Win32Backend::theme() {
    return system_theme();
}

// App folders are a known folder plus the identifier, the others are the known folder alone. For
// com.example.app, AppLog ends in \com.example.app\logs under the local app data folder. AppData
// and AppConfig share one path, as do AppLocalData and AppCache. Only the path is put together
// here; the app's own folder is not created.
Result<std::string> Win32Backend::folder(Folder which, std::string_view identifier) {
    const std::wstring id = widen(identifier);
    auto below = [&](const KNOWNFOLDERID& base, std::wstring_view rest) -> Result<std::string> {
        SHELL_TRY_ASSIGN(auto folder, known_folder(base));
        return narrow(folder + L"\\" + id + std::wstring(rest));
    };
    // Passes on the error of a failed lookup unchanged and converts a found path to UTF-8.
    auto plain = [](Result<std::wstring> folder) -> Result<std::string> {
        if (!folder) return fail(folder.error());
        return narrow(*folder);
    };
    switch (which) {
        case Folder::AppData:
        case Folder::AppConfig:
            return below(FOLDERID_RoamingAppData, L"");
        case Folder::AppLocalData:
        case Folder::AppCache:
            return below(FOLDERID_LocalAppData, L"");
        case Folder::AppLog:
            return below(FOLDERID_LocalAppData, L"\\logs");
        case Folder::Home:
            return plain(known_folder(FOLDERID_Profile));
        case Folder::Desktop:
            return plain(known_folder(FOLDERID_Desktop));
        case Folder::Documents:
            return plain(known_folder(FOLDERID_Documents));
        case Folder::Downloads:
            return plain(known_folder(FOLDERID_Downloads));
        case Folder::Pictures:
            return plain(known_folder(FOLDERID_Pictures));
        case Folder::Music:
            return plain(known_folder(FOLDERID_Music));
        case Folder::Videos:
            return plain(known_folder(FOLDERID_Videos));
        case Folder::Public:
            return plain(known_folder(FOLDERID_Public));
        case Folder::Templates:
            return plain(known_folder(FOLDERID_Templates));
        case Folder::Temp:
            return plain(temp_folder());
        case Folder::Executable:
            return plain(executable_folder());
    }
    // Reached only by a value with no case above. With no default label, compilers can warn when a
    // new Folder value is left out.
    return fail(ErrorCode::Failed, "no rule for this folder");
}

void Win32Backend::start_timer(int interval_ms, std::function<void()> tick) {
    // Without a window the id passed in is ignored and the system picks a new one. Messages arrive
    // on the calling thread, so that thread must run a message loop for the ticks to come.
    UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(interval_ms), on_timer);
    // Storing the tick after the timer starts loses nothing, because on_timer cannot run before
    // this thread dispatches messages again. An id of 0 means no timer was created, and nothing is
    // stored.
    if (id) timers()[id] = std::move(tick);
}

}  // namespace shell::win32
