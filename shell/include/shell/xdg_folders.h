#pragma once

// The XDG Base Directory and user-dirs rules, as pure functions of the
// environment and of the user-dirs.dirs file's text, so that they can be
// tested without either. The Linux backend feeds them the real ones.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "shell/window_state.h"

namespace shell::xdg {

struct Environment {
    // A variable's value; nothing when it is unset.
    std::function<std::optional<std::string>(std::string_view)> variable;
    // The text of $XDG_CONFIG_HOME/user-dirs.dirs, or nothing.
    std::function<std::optional<std::string>(const std::string& path)> read_file;
    // The folder of the running executable.
    std::function<Result<std::string>()> executable_folder;
};

// The folder `which` names: base directories from XDG_*_HOME (absolute
// values only, else the defaults under $HOME), the application's own ones
// with `identifier` appended, user folders from user-dirs.dirs (else $HOME,
// and $HOME/Desktop for the desktop), the temporary folder from TMPDIR
// (else /tmp). Fails when HOME is unset or not absolute.
Result<std::string> folder(Folder which, std::string_view identifier, const Environment& environment);

// One XDG_<NAME>_DIR value of a user-dirs.dirs text, $HOME expanded; nothing
// when the file does not set it, or sets it to a relative path.
std::optional<std::string> user_dir(std::string_view file, std::string_view key, std::string_view home);

}  // namespace shell::xdg
