/*
 * Sends commands of the path and app modules through the test router and compares both the error
 * code and the answered value with fixed rows. For a failed command the value is the message text,
 * so rewording a message breaks these tests. Most calls share one pattern: make an application,
 * parse the service page, then call with JSON arguments. Folder lookups are fed by a fake backend,
 * and the listener test also emits events directly to see who hears them. Expected paths depend on
 * the platform's separator, so some tests are built only off Windows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "events.h"
#include "shell/router.h"
#include "unit/support/app_fixture.h"

namespace {

using enum shell::ErrorCode;
// Success is the absence of an error code. The name lets a row read Ok in the same column where
// others hold a code.
constexpr std::optional<shell::ErrorCode> Ok = std::nullopt;

struct Case {
    const char* command;
    nlohmann::json args;
    std::optional<shell::ErrorCode> error;
    // Holds the result when error is Ok and the error message otherwise.
    nlohmann::json want;
};

// All rows run against one application. The function returns void because a fatal gtest assertion
// needs it, and such an assertion leaves only this function, not the test that called it.
void run(const std::vector<Case>& cases) {
    const auto app = test_support::make_app();
    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    for (const auto& c : cases) {
        const std::string command = std::string("plugin:path|") + c.command;
        // The rows share the two expectations below, so the trace is what tells which command and
        // arguments failed.
        SCOPED_TRACE(command + " " + c.args.dump());
        auto answer = test_support::call(app, command, *page, c.args);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.value, c.want);
    }
}

using nlohmann::json;

#ifndef _WIN32
// Results come from the text of the path. Joining "a", "b", "../c" and "d.txt" gives
// a/b/../c/d.txt, which reduces to a/c/d.txt; a path that reduces to nothing becomes ".". join
// keeps a trailing slash, while dirname and basename ignore it. Only the last dot starts an
// extension, and a leading dot does not: .profile has none, and basename keeps .txt whole even
// when asked to strip .txt.
TEST(PathModule, LexicalOperations) {
    run({
        {"join", {{"paths", {"a", "b", "../c", "d.txt"}}}, Ok, "a/c/d.txt"},
        {"join", {{"paths", {"/usr", "", "lib/"}}}, Ok, "/usr/lib/"},
        {"join", {{"paths", json::array()}}, Ok, "."},
        {"normalize", {{"path", "/a/./b/../c//d"}}, Ok, "/a/c/d"},
        {"normalize", {{"path", "a/.."}}, Ok, "."},
        {"dirname", {{"path", "/a/b/c.txt"}}, Ok, "/a/b"},
        {"dirname", {{"path", "/a/b/"}}, Ok, "/a"},
        {"dirname", {{"path", "c.txt"}}, Ok, "."},
        {"dirname", {{"path", "/"}}, Ok, "/"},
        {"basename", {{"path", "/a/b/c.txt"}}, Ok, "c.txt"},
        {"basename", {{"path", "/a/b/"}}, Ok, "b"},
        {"basename", {{"path", "/a/c.txt"}, {"ext", ".txt"}}, Ok, "c"},
        {"basename", {{"path", "/a/.txt"}, {"ext", ".txt"}}, Ok, ".txt"},
        {"extname", {{"path", "/a/b.tar.gz"}}, Ok, ".gz"},
        {"extname", {{"path", "/a/.profile"}}, Ok, ""},
        {"extname", {{"path", "/a/b"}}, Ok, ""},
        {"is_absolute", {{"path", "/a"}}, Ok, true},
        {"is_absolute", {{"path", "a/b"}}, Ok, false},
    });
}
#else
// The same rules with a drive letter and backslashes: C:\a, b, ..\c and d.txt join to
// C:\a\c\d.txt.
TEST(PathModule, LexicalOperations) {
    run({
        {"join", {{"paths", {"C:\\a", "b", "..\\c", "d.txt"}}}, Ok, "C:\\a\\c\\d.txt"},
        {"dirname", {{"path", "C:\\a\\b.txt"}}, Ok, "C:\\a"},
        {"basename", {{"path", "C:\\a\\b.txt"}}, Ok, "b.txt"},
        {"is_absolute", {{"path", "C:\\a"}}, Ok, true},
        {"is_absolute", {{"path", "a\\b"}}, Ok, false},
    });
}
#endif

// A missing argument and one of the wrong type give the same message. Optional arguments are
// described as "a string or null", and one bad element spoils a whole list. These rows hold on
// every platform, as no path is computed.
TEST(PathModule, BadArgumentsAndPlatformCommandsAreErrors) {
    run({
        {"dirname", json::object(), BadArgument, "Command dirname needs the argument path, a string"},
        {"basename", {{"path", 3}}, BadArgument, "Command basename needs the argument path, a string"},
        {"basename",
         {{"path", "a.txt"}, {"ext", 1}},
         BadArgument,
         "Command basename needs the argument ext, a string or null"},
        {"join", {{"paths", "a/b"}}, BadArgument, "Command join needs the argument paths, a list of strings"},
        {"join",
         {{"paths", {"a", 1}}},
         BadArgument,
         "Command join needs the argument paths, a list of strings"},
        {"resolve_directory",
         {{"directory", 1}},
         BadArgument,
         "Command resolve_directory needs the argument directory, a string"},
        {"resolve",
         {{"paths", {"a", nullptr}}},
         BadArgument,
         "Command resolve needs the argument paths, a list of strings"},
    });
}

TEST(AppModule, AnswersFromTheConfigurationRecord) {
    const auto app = test_support::make_app();
    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    struct AppCase {
        const char* command;
        std::optional<shell::ErrorCode> error;
        json want;
    };
    // The first three answers must agree with the record filled in by make_app. A null bundle_type
    // is a successful answer, not an error. The last row fails because this call passes no
    // document id.
    const AppCase cases[] = {
        {"plugin:app|name", Ok, "ハルモリ"},
        {"plugin:app|version", Ok, "0.1.8"},
        {"plugin:app|identifier", Ok, "com.mirodel.desktop"},
        {"plugin:app|toolkit_version", Ok, "0.1.0"},
        {"plugin:app|bundle_type", Ok, nullptr},
        {"plugin:app|supports_multiple_windows", Ok, true},
        {"plugin:app|register_listener", BadArgument,
         "the request carries no document id; send it through the bridge's page script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto answer = test_support::call(app, c.command, *page);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.value, c.want);
    }
}

}  // namespace

namespace {

using nlohmann::json;

#ifndef _WIN32
// resolve, against the process's current folder.
TEST(PathModule, ResolveLikeAShell) {
    // Read at run time, since relative results start from wherever the test process was launched.
    const std::string cwd = std::filesystem::current_path().string();
    // An absolute piece discards everything before it: /a/b, /x, y/ and .. leave /x/y/.., which is
    // /x. Empty pieces are skipped, an empty list gives the current folder, and going up from the
    // root stays at the root.
    run({
        {"resolve", {{"paths", {"/a/b", "c"}}}, Ok, "/a/b/c"},
        {"resolve", {{"paths", {"/a/b", "/x", "y/", ".."}}}, Ok, "/x"},
        {"resolve", {{"paths", {"a", "", "../b"}}}, Ok, cwd + "/b"},
        {"resolve", {{"paths", json::array()}}, Ok, cwd},
        {"resolve", {{"paths", {"/"}}}, Ok, "/"},
        {"resolve", {{"paths", {"/a/../../.."}}}, Ok, "/"},
    });
}

// resolve_directory over the fake backend's folders: only the path is
// computed, and the relative part cannot climb out of the folder.
TEST(PathModule, ResolveDirectory) {
    auto app = test_support::make_app();
    auto& fake = test_support::fake_backend(app);
    // Only two folders are set. The music row below relies on its folder being left out to get
    // NotAvailable.
    fake.folders[shell::Folder::AppData] = "/home/u/.local/share/com.mirodel.desktop";
    fake.folders[shell::Folder::Downloads] = "/home/u/Downloads";
    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    // The names must match the message exactly, order and spaces included. The literals join
    // without a separator, so the space after "home" and the one before "pictures" are both
    // needed.
    const std::string names =
        " app_cache app_config app_data app_local_data app_log desktop documents downloads executable home "
        "music"
        " pictures public temp templates videos";
    // The relative part is reduced before it is judged: a/../b/./c/ stays inside and gives b/c
    // without the trailing slash, while in a/../../x the first .. cancels a and the second leaves
    // the folder. An absent path, null and "." all give the folder itself. Directory names are
    // case-sensitive, so "Downloads" is unknown, and messages quote the path as it was sent.
    const Case cases[] = {
        {"resolve_directory", {{"directory", "app_data"}}, Ok, "/home/u/.local/share/com.mirodel.desktop"},
        {"resolve_directory",
         {{"directory", "app_data"}, {"path", "db/x.json"}},
         Ok,
         "/home/u/.local/share/com.mirodel.desktop/db/x.json"},
        {"resolve_directory",
         {{"directory", "downloads"}, {"path", "a/../b/./c/"}},
         Ok,
         "/home/u/Downloads/b/c"},
        {"resolve_directory", {{"directory", "downloads"}, {"path", "."}}, Ok, "/home/u/Downloads"},
        {"resolve_directory", {{"directory", "downloads"}, {"path", nullptr}}, Ok, "/home/u/Downloads"},
        {"resolve_directory",
         {{"directory", "downloads"}, {"path", "a/../../x"}},
         BadArgument,
         "the path `a/../../x` leaves the folder downloads"},
        {"resolve_directory",
         {{"directory", "downloads"}, {"path", ".."}},
         BadArgument,
         "the path `..` leaves the folder downloads"},
        {"resolve_directory",
         {{"directory", "downloads"}, {"path", "/etc/passwd"}},
         BadArgument,
         "the path `/etc/passwd` is not relative"},
        {"resolve_directory",
         {{"directory", "downloads"}, {"path", 5}},
         BadArgument,
         "Command resolve_directory needs the argument path, a string or null"},
        {"resolve_directory",
         {{"directory", "Downloads"}},
         BadArgument,
         "unknown directory `Downloads`; the names are:" + names},
        // A folder the platform cannot name answers with the platform's error.
        {"resolve_directory",
         {{"directory", "music"}},
         NotAvailable,
         "this folder is not available on this platform yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto answer = test_support::call(app, std::string("plugin:path|") + c.command, *page, c.args);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.value, c.want);
    }
}
#endif

// register_listener takes the application's events only, and the listener
// hears the host's theme change.
TEST(AppModule, ListenersForApplicationEvents) {
    auto app = test_support::make_app();
    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    // Registering needs a document id, and every call in this test goes through the lambda below
    // with this same one, so the listener is removed by the document that added it.
    const std::string document(32, 'c');
    auto call = [&](const char* command, const json& args) {
        return test_support::call(app, command, *page, args, "main", "main", document);
    };
    auto bad = call("plugin:app|register_listener", {{"event", "window:resized"}, {"handler", 1}});
    EXPECT_EQ(bad.error, BadArgument);
    EXPECT_EQ(bad.value, "unknown application event `window:resized`; the events are: app:theme_changed");

    // The answer's value is the listener's id, which the removals below pass back. The assertion
    // stops the test on failure, since the later steps mean nothing without a valid id.
    auto id = call("plugin:app|register_listener", {{"event", "app:theme_changed"}, {"handler", 3}});
    ASSERT_FALSE(id.error) << id.value;
    // emit returns how many listeners were reached: 1 while the listener is registered and 0 at
    // the end, which shows that the removal really took effect.
    EXPECT_EQ(app.state()->events->emit("app:theme_changed", {{"theme", "dark"}}, shell::EventTarget::any(),
                                        std::nullopt),
              1u);

    auto removed = call("plugin:app|remove_listener", {{"event", "app:theme_changed"}, {"id", id.value}});
    EXPECT_FALSE(removed.error) << removed.value;
    // Removing the same id twice is reported as NotFound rather than quietly accepted.
    auto again = call("plugin:app|remove_listener", {{"event", "app:theme_changed"}, {"id", id.value}});
    EXPECT_EQ(again.error, NotFound);
    EXPECT_EQ(app.state()->events->emit("app:theme_changed", {{"theme", "dark"}}, shell::EventTarget::any(),
                                        std::nullopt),
              0u);
}

}  // namespace
