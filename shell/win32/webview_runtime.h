#pragma once

// Whether the web engine's runtime is installed, and the dialog that says so
// when it is not.

#include <optional>
#include <string>

namespace shell::win32 {

// The installed runtime's version, from the value `pv` of its client key
// (machine-wide for 32-bit and 64-bit installs, then per user). An absent or
// empty value, and "0.0.0.0", mean not installed.
std::optional<std::wstring> installed_runtime_version();

// The task dialog for a missing runtime. Its link goes to the system's
// default browser and the dialog stays open; it returns when the user
// dismisses it (OK, the close button, Escape or Alt+F4).
void show_missing_runtime_dialog();

// The build error that follows the dialog.
inline constexpr const char* k_missing_runtime_error = "Could not find the webview runtime, make sure it is installed";

}  // namespace shell::win32
