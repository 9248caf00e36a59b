#pragma once

#include "shell/app.h"
#include "shell/result.h"

namespace mirodel {

// The set-up hook: opens the window `main` at the service URL and attaches the
// new-window policy. Runs once, on the UI thread, when the event loop is ready.
shell::Result<void> open_main_window(shell::App& app);

}  // namespace mirodel
