#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "unit/support/app_fixture.h"
#include "shell/router.h"

namespace {

using enum shell::ErrorCode;
constexpr std::optional<shell::ErrorCode> Ok = std::nullopt;

struct Case {
    const char* command;
    nlohmann::json args;
    std::optional<shell::ErrorCode> error;
    nlohmann::json want;
};

void run(const std::vector<Case>& cases) {
    const auto app = test_support::make_app();
    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    for (const auto& c : cases) {
        const std::string command = std::string("plugin:path|") + c.command;
        SCOPED_TRACE(command + " " + c.args.dump());
        auto answer = test_support::call(app, command, *page, c.args);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.value, c.want);
    }
}

using nlohmann::json;

#ifndef _WIN32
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

TEST(PathModule, BadArgumentsAndPlatformCommandsAreErrors) {
    run({
        {"dirname", json::object(), BadArgument, "Command dirname needs the string argument path"},
        {"basename", {{"path", 3}}, BadArgument, "Command basename needs the string argument path"},
        {"join", {{"paths", "a/b"}}, BadArgument, "Command join needs the argument paths, a list of strings"},
        {"join", {{"paths", {"a", 1}}}, BadArgument, "Command join needs the argument paths, a list of strings"},
        {"resolve_directory", {{"directory", 1}}, NotAvailable,
         "Command resolve_directory is not available on this platform yet"},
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
    const AppCase cases[] = {
        {"plugin:app|name", Ok, "ハルモリ"},
        {"plugin:app|version", Ok, "0.1.8"},
        {"plugin:app|identifier", Ok, "com.mirodel.desktop"},
        {"plugin:app|toolkit_version", Ok, "0.1.0"},
        {"plugin:app|bundle_type", Ok, nullptr},
        {"plugin:app|supports_multiple_windows", Ok, true},
        {"plugin:app|register_listener", NotAvailable, "Command register_listener is not available on this platform yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto answer = test_support::call(app, c.command, *page);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.value, c.want);
    }
}

}  // namespace
