#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "menu/accelerator.h"

namespace {

using shell::Accelerator;
using shell::KeyModifier;
using shell::menu::accelerator_label;
using shell::menu::parse_accelerator;

constexpr auto Ctrl = KeyModifier::Control;
constexpr auto Shift = KeyModifier::Shift;
constexpr auto Alt = KeyModifier::Alt;
constexpr auto Super = KeyModifier::Super;

TEST(Accelerator, ParsesModifiersAndKeys) {
    struct Case {
        const char* text;
        Accelerator want;
        const char* label;
    };
    const Case cases[] = {
        {"CmdOrCtrl+Shift+K", {Ctrl | Shift, "K"}, "Ctrl+Shift+K"},
        {"commandorcontrol+k", {Ctrl, "K"}, "Ctrl+K"},
        {"Shift+Alt+Control+Super+1", {Ctrl | Shift | Alt | Super, "1"}, "Ctrl+Alt+Shift+Super+1"},
        {"Option+Meta+F12", {Alt | Super, "F12"}, "Alt+Super+F12"},
        {"F5", {KeyModifier::None, "F5"}, "F5"},
        {"f24", {KeyModifier::None, "F24"}, "F24"},
        {"Ctrl+Plus", {Ctrl, "Plus"}, "Ctrl++"},
        {"Ctrl+=", {Ctrl, "="}, "Ctrl+="},
        {"Ctrl+-", {Ctrl, "-"}, "Ctrl+-"},
        {"Alt+Return", {Alt, "Enter"}, "Alt+Enter"},
        {"Esc", {KeyModifier::None, "Escape"}, "Escape"},
        {"Ctrl+ArrowUp", {Ctrl, "Up"}, "Ctrl+Up"},
        {"ctrl+pagedown", {Ctrl, "PageDown"}, "Ctrl+PageDown"},
        {"Cmd+\\", {Super, "\\"}, "Super+\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(*parsed, c.want);
        EXPECT_EQ(accelerator_label(*parsed), c.label);
    }
}

TEST(Accelerator, RefusesWhatNamesNoSingleKey) {
    struct Case {
        const char* text;
        const char* named;  // the part the error must name
    };
    const Case cases[] = {
        {"", "is empty"},
        {"Ctrl+", "empty part"},
        {"+K", "empty part"},
        {"Ctrl++", "empty part"},
        {"Ctrl+Shift", "names no key"},
        {"Ctrl+Ctrl+K", "\"Ctrl\" twice"},
        {"CmdOrCtrl+Control+K", "twice"},
        {"K+Ctrl", "the key \"K\" before its end"},
        {"Hyper+K", "unknown modifier \"Hyper\""},
        {"Ctrl+Kay", "unknown key \"Kay\""},
        {"F0", "unknown key"},
        {"F25", "unknown key"},
        {"F05", "unknown key"},
        {"Ctrl+é", "unknown key"},
        {"Ctrl+ K", "unknown key \" K\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_accelerator(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().code, shell::ErrorCode::BadArgument);
        EXPECT_NE(parsed.error().message.find(c.named), std::string::npos) << parsed.error().message;
    }
}

}  // namespace
