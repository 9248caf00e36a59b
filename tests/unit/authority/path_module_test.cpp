#include <gtest/gtest.h>

#include <string>

#include "unit/authority/app_fixture.h"
#include "shell/router.h"

namespace {

struct Case {
    const char* command;
    nlohmann::json args;
    bool ok;
    nlohmann::json want;
};

void run(const std::vector<Case>& cases) {
    const shell::CommandRouter router(test_support::make_app());
    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    for (const auto& c : cases) {
        const std::string command = std::string("plugin:path|") + c.command;
        SCOPED_TRACE(command + " " + c.args.dump());
        auto outcome = router.invoke({command, "main", "main", *page, c.args});
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.value, c.want);
    }
}

using nlohmann::json;

#ifndef _WIN32
TEST(PathModule, LexicalOperations) {
    run({
        {"join", {{"paths", {"a", "b", "../c", "d.txt"}}}, true, "a/c/d.txt"},
        {"join", {{"paths", {"/usr", "", "lib/"}}}, true, "/usr/lib/"},
        {"join", {{"paths", json::array()}}, true, "."},
        {"normalize", {{"path", "/a/./b/../c//d"}}, true, "/a/c/d"},
        {"normalize", {{"path", "a/.."}}, true, "."},
        {"dirname", {{"path", "/a/b/c.txt"}}, true, "/a/b"},
        {"dirname", {{"path", "/a/b/"}}, true, "/a"},
        {"dirname", {{"path", "c.txt"}}, true, "."},
        {"dirname", {{"path", "/"}}, true, "/"},
        {"basename", {{"path", "/a/b/c.txt"}}, true, "c.txt"},
        {"basename", {{"path", "/a/b/"}}, true, "b"},
        {"basename", {{"path", "/a/c.txt"}, {"ext", ".txt"}}, true, "c"},
        {"basename", {{"path", "/a/.txt"}, {"ext", ".txt"}}, true, ".txt"},
        {"extname", {{"path", "/a/b.tar.gz"}}, true, ".gz"},
        {"extname", {{"path", "/a/.profile"}}, true, ""},
        {"extname", {{"path", "/a/b"}}, true, ""},
        {"is_absolute", {{"path", "/a"}}, true, true},
        {"is_absolute", {{"path", "a/b"}}, true, false},
    });
}
#else
TEST(PathModule, LexicalOperations) {
    run({
        {"join", {{"paths", {"C:\\a", "b", "..\\c", "d.txt"}}}, true, "C:\\a\\c\\d.txt"},
        {"dirname", {{"path", "C:\\a\\b.txt"}}, true, "C:\\a"},
        {"basename", {{"path", "C:\\a\\b.txt"}}, true, "b.txt"},
        {"is_absolute", {{"path", "C:\\a"}}, true, true},
        {"is_absolute", {{"path", "a\\b"}}, true, false},
    });
}
#endif

TEST(PathModule, BadArgumentsAndPlatformCommandsAreErrors) {
    run({
        {"dirname", json::object(), false, "Command dirname needs the string argument path"},
        {"basename", {{"path", 3}}, false, "Command basename needs the string argument path"},
        {"join", {{"paths", "a/b"}}, false, "Command join needs the argument paths, a list of strings"},
        {"join", {{"paths", {"a", 1}}}, false, "Command join needs the argument paths, a list of strings"},
        {"resolve_directory", {{"directory", 1}}, false,
         "Command resolve_directory is not available on this platform yet"},
    });
}

TEST(AppModule, AnswersFromTheConfigurationRecord) {
    const shell::CommandRouter router(test_support::make_app());
    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    const json args = json::object();
    struct AppCase {
        const char* command;
        bool ok;
        json want;
    };
    const AppCase cases[] = {
        {"plugin:app|name", true, "ハルモリ"},
        {"plugin:app|version", true, "0.1.8"},
        {"plugin:app|identifier", true, "com.mirodel.desktop"},
        {"plugin:app|toolkit_version", true, "0.1.0"},
        {"plugin:app|bundle_type", true, nullptr},
        {"plugin:app|supports_multiple_windows", true, true},
        {"plugin:app|register_listener", false, "Command register_listener is not available on this platform yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto outcome = router.invoke({c.command, "main", "main", *page, args});
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.value, c.want);
    }
}

}  // namespace
