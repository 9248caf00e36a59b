#pragma once

// A menu as a backend shows it: a tree of plain entries that the core builds
// from its menu resources each time a menu is shown or changed. A backend
// keeps no menu state of its own beyond the native objects it made from the
// last view; activations come back as the entry's key.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.h"

namespace shell {

// Modifier keys of an accelerator, as bits.
enum class KeyModifier : std::uint8_t {
    None = 0,
    Shift = 1,
    Control = 2,
    Alt = 4,
    Super = 8,
};

constexpr KeyModifier operator|(KeyModifier a, KeyModifier b) {
    return static_cast<KeyModifier>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has_modifier(KeyModifier set, KeyModifier one) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(one)) != 0;
}

// One key with its modifiers. `key` is a canonical name: "A".."Z", "0".."9",
// "F1".."F24", one of the named keys ("Space", "Tab", "Enter", "Escape",
// "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "Up",
// "Down", "Left", "Right", "Plus") or one punctuation character of a US
// keyboard (",", ".", "/", ";", "'", "[", "]", "\\", "=", "-", "`").
struct Accelerator {
    KeyModifier modifiers = KeyModifier::None;
    std::string key;

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

namespace menu {
// The accelerator as a menu shows it: "Ctrl+Shift+K".
std::string accelerator_label(const Accelerator& accelerator);
}  // namespace menu

// What a predefined item does, in the web view or the window that shows it.
enum class PredefinedAction { Copy, Cut, Paste, SelectAll, Undo, Redo, CloseWindow, About };

struct MenuEntry {
    enum class Kind { Normal, Check, Separator, Submenu, Predefined };
    Kind kind = Kind::Normal;
    std::uint64_t key = 0;  // handed back when the entry is activated
    std::string text;       // with "&" before a mnemonic letter, "&&" for a literal "&"
    bool enabled = true;
    bool checked = false;  // check entries only
    std::optional<Accelerator> accelerator;
    std::optional<Image> icon;                         // normal entries only
    PredefinedAction action = PredefinedAction::Copy;  // predefined entries only
    std::vector<MenuEntry> children;                   // submenus only
};

// What the About entry shows.
struct AboutInfo {
    std::string name;
    std::string version;
};

struct MenuView {
    std::vector<MenuEntry> entries;
    AboutInfo about;
};

// Called on the UI thread with the key of the activated entry (never for
// predefined entries, which the backend carries out itself).
using MenuActivation = std::function<void(std::uint64_t key)>;

}  // namespace shell
