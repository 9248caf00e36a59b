/*
 * Checks which path shell::xdg::folder gives for each kind of folder, using made-up variables and
 * files instead of the real environment and disk. FakeEnvironment turns its two maps into the
 * callbacks that the lookup consults. One test compares bare defaults with overrides, the other
 * covers a home folder that can't be determined.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "shell/xdg_folders.h"

namespace {

using shell::Folder;

// An environment of the given variables and one user-dirs.dirs text, kept
// under the path the rules must read it from.
struct FakeEnvironment {
    std::map<std::string, std::string> variables;
    std::map<std::string, std::string> files;

    // The callbacks hold `this` and read the maps when called, so the FakeEnvironment must outlive
    // what this returns.
    shell::xdg::Environment get() const {
        return {
            [this](std::string_view name) -> std::optional<std::string> {
                auto found = variables.find(std::string(name));
                // A variable that isn't in the map reads as absent, which is different from one
                // set to empty text.
                if (found == variables.end()) return std::nullopt;
                return found->second;
            },
            [this](const std::string& path) -> std::optional<std::string> {
                auto found = files.find(path);
                if (found == files.end()) return std::nullopt;
                return found->second;
            },
            []() -> shell::Result<std::string> { return std::string("/opt/mirodel"); },
        };
    }
};

// Each line tries one rule: $HOME is expanded, an absolute path stands as it is, a relative one is
// dropped, a backslash escapes the space, and the later of two VIDEOS entries wins. Templates has
// no entry at all.
const char* k_user_dirs = R"(# written by xdg-user-dirs-update
XDG_DESKTOP_DIR="$HOME/Schreibtisch"
XDG_DOWNLOAD_DIR="$HOME/Downloads"
XDG_DOCUMENTS_DIR="/data/docs"
XDG_MUSIC_DIR="relative/ignored"
XDG_PICTURES_DIR="$HOME/My\ Pictures"
XDG_VIDEOS_DIR="$HOME/first"
XDG_VIDEOS_DIR="$HOME/second"
)";

TEST(XdgFolders, BaseAndUserFolders) {
    FakeEnvironment plain;
    plain.variables = {{"HOME", "/home/u"}};
    FakeEnvironment set;
    set.variables = {{"HOME", "/home/u"},
                     {"XDG_DATA_HOME", "/x/data"},
                     {"XDG_CONFIG_HOME", "/x/config"},
                     {"XDG_CACHE_HOME", "relative/cache"},  // not absolute: ignored
                     {"XDG_STATE_HOME", "/x/state/"},
                     {"TMPDIR", "/scratch"}};
    // Kept under XDG_CONFIG_HOME, so Schreibtisch turns up only if the lookup follows that
    // variable and not /home/u/.config.
    set.files = {{"/x/config/user-dirs.dirs", k_user_dirs}};

    struct Case {
        const FakeEnvironment* environment;
        Folder folder;
        std::string want;
    };
    const std::string id = "com.mirodel.desktop";
    // With no user entry, Desktop falls back to a subfolder of home but Downloads to home itself,
    // as do Music, whose entry is relative, and Templates. The trailing slash of /x/state/ must
    // not be doubled when the id is joined on.
    const Case cases[] = {
        {&plain, Folder::AppData, "/home/u/.local/share/" + id},
        {&plain, Folder::AppLocalData, "/home/u/.local/share/" + id},
        {&plain, Folder::AppConfig, "/home/u/.config/" + id},
        {&plain, Folder::AppCache, "/home/u/.cache/" + id},
        {&plain, Folder::AppLog, "/home/u/.local/state/" + id + "/logs"},
        {&plain, Folder::Home, "/home/u"},
        {&plain, Folder::Desktop, "/home/u/Desktop"},
        {&plain, Folder::Downloads, "/home/u"},
        {&plain, Folder::Temp, "/tmp"},
        {&plain, Folder::Executable, "/opt/mirodel"},
        {&set, Folder::AppData, "/x/data/" + id},
        {&set, Folder::AppConfig, "/x/config/" + id},
        {&set, Folder::AppCache, "/home/u/.cache/" + id},
        {&set, Folder::AppLog, "/x/state/" + id + "/logs"},
        {&set, Folder::Desktop, "/home/u/Schreibtisch"},
        {&set, Folder::Downloads, "/home/u/Downloads"},
        {&set, Folder::Documents, "/data/docs"},
        {&set, Folder::Music, "/home/u"},
        {&set, Folder::Pictures, "/home/u/My Pictures"},
        {&set, Folder::Videos, "/home/u/second"},
        {&set, Folder::Templates, "/home/u"},
        {&set, Folder::Temp, "/scratch"},
    };
    for (const auto& c : cases) {
        auto found = shell::xdg::folder(c.folder, id, c.environment->get());
        ASSERT_TRUE(found) << c.want << ": " << found.error().message;
        EXPECT_EQ(*found, c.want);
    }
}

TEST(XdgFolders, NoHomeIsAnError) {
    for (const char* home : {"", "relative"}) {
        FakeEnvironment environment;
        // HOME is entered only when there is text for it, so one round runs without the variable
        // and the other with a path that isn't absolute. Both must end in the same error.
        if (*home) environment.variables["HOME"] = home;
        auto found = shell::xdg::folder(Folder::Documents, "id", environment.get());
        ASSERT_FALSE(found) << home;
        EXPECT_EQ(found.error().message, "the home folder is unknown: HOME is not set to an absolute path");
    }
}

}  // namespace
