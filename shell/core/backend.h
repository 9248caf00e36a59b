#pragma once

// The interface between the platform-neutral core and one platform backend.
// Each backend (shell/gtk, shell/win32) defines every function of the first
// block; the core defines the second block, which a backend calls back.
// Everything here runs on the UI thread unless it says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/context.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell::backend {

// ---- Implemented by each backend ----

// Initialises the toolkit and runs its event loop on the calling thread.
// Calls `on_ready` once, from inside the running loop. Returns when
// quit_event_loop() has been called, or at once with the error when the
// toolkit cannot start (the platform's text kept).
Result<void> run_event_loop(std::function<void()> on_ready);

// Makes run_event_loop() return once the current callback has finished.
void quit_event_loop();

// Creates the native window and its web view from `settings`, shows it and
// starts loading `settings.external_address`. The backend keeps the settings
// (and the new-window handler in them) for the life of the web view, and
// calls core::window_destroyed() when the native window is gone.
//
// The web view must:
//  - add core::page_scripts() at document start to every frame;
//  - carry bridge requests (see bridge.h) over the scheme bridge::k_scheme,
//    registered as secure, passing each one to bridge::handle_request() and
//    answering as it says (no answer at all when it returns nothing);
//  - hand every new-window request whose URL parses to
//    settings.on_new_window, later on the event loop (never from inside the
//    engine's callback); refuse it in the engine; refuse unparsable URLs
//    without calling the handler. Modified link clicks (middle button, Ctrl,
//    Shift) and same-window mailto:/tel: navigations count as such requests.
// Fails with "failed to create window" or "failed to create webview: " plus
// the engine's error; the core puts "runtime error: " in front.
Result<void> build_window(const AppHandle& app, WindowSettings settings);

// The default window icon, from images compiled into the program; nothing
// when the program carries none or they cannot be decoded. Safe on any thread
// (the context thread calls it).
std::optional<Image> load_default_window_icon();

// Fills `out` from the operating system's CSPRNG (getrandom on Linux,
// BCryptGenRandom on Windows). Safe on any thread.
Result<void> random_bytes(std::span<std::uint8_t> out);

}  // namespace shell::backend

namespace shell::core {

// ---- Implemented by the core, called by a backend ----

// The native window labelled `label` has been destroyed. When it was the last
// one, the core announces the exit and calls backend::quit_event_loop().
void window_destroyed(const std::shared_ptr<AppState>& state, std::string_view label);

// The scripts every frame gets at document start, in order: the bridge's
// page script (carrying this run's key) first, then the context's module
// page scripts.
std::vector<std::string> page_scripts(const AppState& state);

}  // namespace shell::core
