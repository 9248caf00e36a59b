#pragma once

// The web engine as the Windows backend uses it: the narrow set of calls the
// window needs from WebView2. The embedding lives in engine_webview2.cpp, over
// our own declarations of the WebView2 interfaces (webview2/) and our own
// loader. A test program may define create_engine itself to run the window
// over an engine of its own.
//
// Everything here runs on the UI thread, which has joined a single-threaded
// COM apartment (run_event_loop does that).
//
// The window (window_win32.cpp) owns its Engine, makes it after the native
// window and destroys it on WM_DESTROY, which closes the web view. The engine
// reaches the window only through EngineEvents: an event the window leaves
// unset is not listened to (bridge requests are then dropped). A new engine
// event goes there too, with the engine's own types turned into ours, so that
// nothing outside engine_webview2.cpp sees a WebView2 interface.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/backend.h"
#include "shell/menu_view.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell::win32 {

// A request of the page script to the bridge scheme (k_bridge_scheme).
struct EngineBridgeRequest {
    std::string uri;
    std::optional<std::string> origin;  // the engine's "Origin" header
    std::optional<std::string> key;     // k_bridge_key_header
    std::string body;
    std::optional<std::string> document;  // k_bridge_document_header
};

// Answers one bridge request: with a response, or nothing, which fails the
// page's request with a network error. Callable once, later, on the UI thread.
using EngineAnswer = std::function<void(std::optional<BridgeResponse>)>;

struct EngineEvents {
    // A bridge request. The engine keeps the request open until `answer` runs.
    std::function<void(EngineBridgeRequest request, EngineAnswer answer)> on_bridge_request;
    // A page asked for a new window. The engine has already refused it (the
    // request is marked handled, no window opens); the backend decides later
    // what else to do with the URL. Called inside the engine's event.
    std::function<void(std::wstring uri, NewWindowFeatures features)> on_new_window;
    // The top-level document has been replaced by a new one (a navigation has
    // committed). May be left unset by engines that cannot tell.
    std::function<void()> on_main_frame_committed;
};

struct EngineSettings {
    HWND parent = nullptr;        // the web view fills this window's client area
    std::wstring profile_folder;  // the user data folder; empty: the engine's default
    EngineEvents events;
};

class Engine {
public:
    virtual ~Engine() = default;

    // Adds a script that runs at document start in every frame, before the
    // page's own scripts. Call before the first navigation.
    virtual Result<void> add_document_start_script(const std::wstring& source) = 0;
    // Starts loading `url`.
    virtual Result<void> navigate(const std::wstring& url) = 0;
    // Follows the parent's client area.
    virtual void set_bounds(RECT bounds) = 0;
    // Prints the current page with the engine's print dialog.
    virtual Result<void> print() = 0;
    // Carries out an editing command of a menu's predefined item (copy, cut,
    // paste, select all, undo, redo) in the focused frame of the page. The
    // WebView2 engine gives the web view the focus and sends the command's
    // standard shortcut as keyboard input.
    virtual Result<void> editing_command(PredefinedAction action) {
        (void)action;
        return fail(ErrorCode::NotAvailable, "this engine carries out no editing commands");
    }
    // Shows or hides the web view (hidden while the window is minimised).
    virtual void set_visible(bool visible) = 0;
    // Gives the page the keyboard focus.
    virtual void focus() = 0;
    // The window moved: the engine places its pop-ups (menus, pickers) anew.
    virtual void parent_moved() = 0;
    // Opens the engine's developer tools for this web view in a window of
    // their own. They stay disabled until this is first called.
    virtual Result<void> open_devtools() = 0;
};

// Creates the engine environment and its controller in `settings.parent`, and
// registers the bridge scheme as secure. Returns once the controller exists or
// its creation failed, pumping the thread's messages while the engine starts.
// A failure's text is "<reason>: <system text> (0x<HRESULT>)" (without the
// system text for a code the system does not know); the window build turns it
// into the start-up failure "failed to create webview: …".
Result<std::unique_ptr<Engine>> create_engine(EngineSettings settings);

}  // namespace shell::win32
