#pragma once

// Keyboard accelerators as pages write them: modifiers and one key joined by
// "+", such as "CmdOrCtrl+Shift+K" or "F5". Names are matched without regard
// to case; the key comes last.
//
// Modifiers: "Shift"; "Ctrl" or "Control"; "Alt" or "Option"; "Super",
// "Meta", "Cmd" or "Command" (the Windows or Super key); "CmdOrCtrl" or
// "CommandOrControl" (Ctrl on Linux and Windows). Keys: a letter, a digit,
// "F1" to "F24", a named key or a punctuation character (see Accelerator in
// shell/menu_view.h); "Return" and "Esc" are other names of "Enter" and
// "Escape", and "ArrowUp" and the like of the arrow keys.

#include <string>
#include <string_view>

#include "shell/menu_view.h"
#include "shell/result.h"

namespace shell::menu {

// Fails with ErrorCode::BadArgument and a text that names the faulty part.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace shell::menu
