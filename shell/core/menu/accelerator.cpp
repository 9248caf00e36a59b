/*
 * Turns the text of a keyboard shortcut into an Accelerator, and an Accelerator into a label for
 * display. parse_accelerator walks the text from left to right and cuts it at each "+": the parts
 * before the last must be modifiers, the last must be a key. Names are looked up in two constant
 * tables through same_name, and canonical_key settles on one spelling per key, so that "esc" and
 * "Escape" give equal results. Failures go through bad, which quotes the whole text beside the
 * reason.
 */
#include "menu/accelerator.h"

#include <array>
#include <utility>

namespace shell::menu {

namespace {

using namespace std::string_view_literals;

// Folds only A to Z, by hand, so the result does not depend on the locale; bytes outside ASCII
// must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct ModifierName {
    std::string_view name;
    KeyModifier modifier;
};

constexpr std::array k_modifiers = {
    ModifierName{"shift", KeyModifier::Shift},
    ModifierName{"ctrl", KeyModifier::Control},
    ModifierName{"control", KeyModifier::Control},
    ModifierName{"cmdorctrl", KeyModifier::Control},
    ModifierName{"commandorcontrol", KeyModifier::Control},
    ModifierName{"alt", KeyModifier::Alt},
    ModifierName{"option", KeyModifier::Alt},
    ModifierName{"super", KeyModifier::Super},
    ModifierName{"meta", KeyModifier::Super},
    ModifierName{"cmd", KeyModifier::Super},
    ModifierName{"command", KeyModifier::Super},
};

struct KeyName {
    std::string_view name;
    std::string_view canonical;
};

// The left name is the one matched, without regard to case; the right one ends up in
// Accelerator::key. The plus key needs a word because parse_accelerator takes the "+" character as
// a separator.
constexpr std::array k_named_keys = {
    KeyName{"space", "Space"},         KeyName{"tab", "Tab"},        KeyName{"enter", "Enter"},
    KeyName{"return", "Enter"},        KeyName{"escape", "Escape"},  KeyName{"esc", "Escape"},
    KeyName{"backspace", "Backspace"}, KeyName{"delete", "Delete"},  KeyName{"insert", "Insert"},
    KeyName{"home", "Home"},           KeyName{"end", "End"},        KeyName{"pageup", "PageUp"},
    KeyName{"pagedown", "PageDown"},   KeyName{"up", "Up"},          KeyName{"arrowup", "Up"},
    KeyName{"down", "Down"},           KeyName{"arrowdown", "Down"}, KeyName{"left", "Left"},
    KeyName{"arrowleft", "Left"},      KeyName{"right", "Right"},    KeyName{"arrowright", "Right"},
    KeyName{"plus", "Plus"},
};

constexpr std::string_view k_punctuation = ",./;'[]\\=-`";

// `part` must not be empty, since part[0] is read without a check; parse_accelerator refuses empty
// parts before it calls this.
std::optional<std::string> canonical_key(std::string_view part) {
    if (part.size() == 1) {
        char c = part[0];
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
        if (k_punctuation.find(c) != std::string_view::npos) return std::string(1, c);
        return std::nullopt;
    }
    // A lone "F" was taken as a letter above, so two or three characters are left here. "f12"
    // counts 1, then 12, and gives "F12"; "F25" is refused. A new named key of two or three
    // characters that starts with F would be refused here, before the table is reached.
    if ((part[0] == 'F' || part[0] == 'f') && part.size() <= 3) {
        int number = 0;
        for (char c : part.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        // "F05" is not a key name.
        if (part[1] == '0' || number < 1 || number > 24) return std::nullopt;
        return "F" + std::to_string(number);
    }
    for (const auto& named : k_named_keys)
        if (same_name(part, named.name)) return std::string(named.canonical);
    return std::nullopt;
}

Unexpected<Error> bad(std::string_view text, std::string reason) {
    return fail(ErrorCode::BadArgument, "the accelerator \"" + std::string(text) + "\" " + std::move(reason));
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    if (text.empty()) return bad(text, "is empty");
    Accelerator accelerator;
    std::string_view rest = text;
    for (;;) {
        auto plus = rest.find('+');
        std::string_view part = rest.substr(0, plus);
        bool last = plus == std::string_view::npos;
        // In "Ctrl++" the rest after "Ctrl" is "+", which starts with an empty part. "Ctrl+" ends
        // here too, because its rest is empty.
        if (part.empty()) return bad(text, "has an empty part (write \"Plus\" for the + key)");
        if (last) {
            auto key = canonical_key(part);
            if (!key) {
                // The parse has failed already; this search only picks the clearer message for a
                // text such as "Ctrl+Shift".
                for (const auto& modifier : k_modifiers)
                    if (same_name(part, modifier.name))
                        return bad(text, "ends in a modifier and names no key");
                return bad(text, "names the unknown key \"" + std::string(part) + "\"");
            }
            accelerator.key = std::move(*key);
            return accelerator;
        }
        const ModifierName* found = nullptr;
        for (const auto& modifier : k_modifiers)
            if (same_name(part, modifier.name)) found = &modifier;
        if (!found) {
            // In "K+Ctrl" the K is a known key in the wrong place, so the message says that
            // instead of calling it an unknown modifier.
            if (canonical_key(part))
                return bad(text, "has the key \"" + std::string(part) + "\" before its end");
            return bad(text, "names the unknown modifier \"" + std::string(part) + "\"");
        }
        // Repeats are judged by the modifier and not by its name, so "Ctrl+Control+K" fails as
        // well.
        if (has_modifier(accelerator.modifiers, found->modifier))
            return bad(text, "names the modifier \"" + std::string(part) + "\" twice");
        accelerator.modifiers = accelerator.modifiers | found->modifier;
        rest.remove_prefix(plus + 1);
    }
}

std::string accelerator_label(const Accelerator& accelerator) {
    std::string label;
    // The order is fixed here, whatever order the page wrote: "shift+ctrl+k" is shown as
    // "Ctrl+Shift+K".
    if (has_modifier(accelerator.modifiers, KeyModifier::Control)) label += "Ctrl+";
    if (has_modifier(accelerator.modifiers, KeyModifier::Alt)) label += "Alt+";
    if (has_modifier(accelerator.modifiers, KeyModifier::Shift)) label += "Shift+";
    if (has_modifier(accelerator.modifiers, KeyModifier::Super)) label += "Super+";
    // "Ctrl+Plus" is shown as "Ctrl++", which parse_accelerator does not read back, so a label is
    // for display and not for storage.
    label += accelerator.key == "Plus" ? "+" : accelerator.key;
    return label;
}

}  // namespace shell::menu
