#pragma once

// Finds the WebView2 runtime and starts creating its environment, as
// Microsoft's loader does, without shipping that loader:
//
//  1. A WebView2Loader.dll beside the executable wins: its documented
//     CreateCoreWebView2EnvironmentWithOptions does everything that follows.
//  2. WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names a fixed-version runtime folder.
//  3. Otherwise the installed runtime of the first channel found (stable, beta,
//     dev, canary; the reverse with WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=1):
//     the value EBWebView of Software\Microsoft\EdgeUpdate\ClientState\{channel}
//     in HKCU, then HKLM (32-bit view), names its versioned folder.
//
// The runtime's client library is <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll;
// its entry point CreateWebViewEnvironmentWithOptionsInternal is undocumented.
// WEBVIEW2_USER_DATA_FOLDER and WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS replace
// the caller's folder and arguments when set. Only this loader reads these
// variables.

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

#include "webview2/interfaces.h"

namespace shell::win32::webview2 {

// A failure of the engine, with the HRESULT it came with.
struct EngineFailure {
    HRESULT code;
    std::string reason;

    // "<reason>: <system text> (0x…)", or "<reason> (0x…)" for a code the
    // system has no text for.
    std::string text() const;
};

template <class T>
using EngineResult = std::expected<T, EngineFailure>;

// The client library's path inside a runtime folder.
std::wstring client_library_path(std::wstring_view runtime_folder);

// Starts creating the environment; `handler` is called with the outcome
// (possibly before this returns) unless this fails. `user_data_folder` empty
// means the engine's default. Sets the additional browser arguments on
// `options` when the environment asks for some.
EngineResult<void> create_environment(const std::wstring& user_data_folder,
                                      ICoreWebView2EnvironmentOptions* options,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace shell::win32::webview2
