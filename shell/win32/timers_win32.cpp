// One-shot timers on the UI thread's message loop (thread timers: WM_TIMER
// with a callback, dispatched by the loop), and the user's UI language.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "win32_backend.h"
#include "win32_text.h"

namespace shell::win32 {

namespace {

struct Timer {
    std::uint64_t id;
    std::function<void()> callback;
};

// Live timers by the system's timer id.
std::unordered_map<UINT_PTR, Timer>& live_timers() {
    static std::unordered_map<UINT_PTR, Timer> timers;
    return timers;
}

void CALLBACK on_timer(HWND, UINT, UINT_PTR system_id, DWORD) {
    KillTimer(nullptr, system_id);
    auto found = live_timers().find(system_id);
    if (found == live_timers().end()) return;
    auto callback = std::move(found->second.callback);
    live_timers().erase(found);
    callback();
}

}  // namespace

std::uint64_t Win32Backend::start_timeout(std::chrono::milliseconds delay, std::function<void()> callback) {
    static std::uint64_t next_id = 0;
    UINT milliseconds =
        static_cast<UINT>(delay.count() < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : delay.count());
    UINT_PTR system_id = SetTimer(nullptr, 0, milliseconds, on_timer);
    if (system_id == 0) return 0;
    const std::uint64_t id = ++next_id;
    live_timers()[system_id] = Timer{id, std::move(callback)};
    return id;
}

void Win32Backend::cancel_timeout(std::uint64_t id) {
    for (auto it = live_timers().begin(); it != live_timers().end(); ++it) {
        if (it->second.id != id) continue;
        KillTimer(nullptr, it->first);
        live_timers().erase(it);
        return;
    }
}

std::string Win32Backend::user_language() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return {};
    return narrow(name);
}

}  // namespace shell::win32
