/*
 * Sends commands to the app as if from given pages, windows and web views, and pins which of them
 * pass the access check and with what error code and text the others are answered. The fixture's
 * tests hand tables of cases to one loop that parses the page address, calls the app and compares
 * error and value. Before that, the fixture reads the service's port from the configured address,
 * because the pages that differ only in scheme or port are built from it. Two more tests do
 * without the fixture: one puts a hand-made grant table in place to reach dispatch, the other
 * reads the router's module list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "unit/support/app_fixture.h"
#include "shell/router.h"

namespace {

using test_support::service_page;

using enum shell::ErrorCode;
// An empty optional means success, so a row can hold Ok in the same column as NotAllowed or
// NotFound and one comparison with the answer's error covers both outcomes.
constexpr std::optional<shell::ErrorCode> Ok = std::nullopt;

// Rows fill these fields by position, so reordering them changes the meaning of every table. The
// two "main" defaults only apply to a row that stops before them; a row that gives an error and a
// value has to spell out both labels.
struct Case {
    std::string name;
    std::string command;
    std::string page;
    std::string window = "main";
    std::string webview = "main";
    std::optional<shell::ErrorCode> error;
    // The command's result on success and the error text on refusal, since the answer carries both
    // in the same place. A row's nullptr becomes JSON null, the value expected from print.
    nlohmann::json value;
};

// Takes the full name, prefix and module included, because the refusal quotes the request as it
// was sent.
std::string not_allowed(const std::string& command) { return "Command " + command + " not allowed by ACL"; }
// Takes the bare command, unlike not_allowed: dispatch is expected to say open_url without
// plugin:opener| in front.
std::string not_available(const std::string& command) {
    return "Command " + command + " is not available on this platform yet";
}

class RequestCheck : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no case is judged with an empty
    // port.
    void SetUp() override {
        auto service = shell::url::parse(mirodel::settings::k_service_url);
        ASSERT_TRUE(service) << service.error().message;
        // Copied into a string of its own, because service ends with this function while the page
        // helpers read the port later.
        m_port = std::string(service->port());
        ASSERT_TRUE(m_app.context().record.frontend_address.has_value());
    }

    // The service's host over http on the service's port, and over https on another port.
    std::string http_page() const { return test_support::service_host_with("http", m_port); }
    // The port has to differ from the service's whatever the settings say: a service on 1234 gets
    // 1235, one on any other port gets 1234.
    std::string other_port_page() const {
        return test_support::service_host_with("https", m_port == "1234" ? "1235" : "1234");
    }

    // All rows share one app and run in order. An address that does not parse ends the function
    // and leaves the later rows out, while a wrong error or value is recorded and the loop goes
    // on.
    void run(const std::vector<Case>& cases) const {
        for (const auto& c : cases) {
            // The web view's label is not in the trace, so a row that varies only that label has
            // to say so in its name.
            SCOPED_TRACE(c.name + ": " + c.command + " from " + c.page + " in " + c.window);
            auto page = shell::url::parse(c.page);
            ASSERT_TRUE(page) << page.error().message;
            auto answer = test_support::call(m_app, c.command, *page, nlohmann::json::object(), c.window, c.webview);
            EXPECT_EQ(answer.error, c.error);
            EXPECT_EQ(answer.value, c.value);
        }
    }

    // gtest builds a new fixture object for each test, so rows of one test share this app but
    // separate tests do not.
    shell::AppHandle m_app = test_support::make_app_with_window();
    std::string m_port;
};

// Scheme, host and port decide, so a path, a query such as x=%20 or a fragment must not change the
// result. The "side" row shows that the window's label is enough for the grant: main as the window
// passes although the web view has another label.
TEST_F(RequestCheck, ServiceOriginIsGrantedWhateverThePath) {
    run({
        {"start page", "plugin:app|name", service_page(), "main", "main", Ok, "ハルモリ"},
        {"path", "plugin:app|version", service_page("bookings/today"), "main", "main", Ok, "0.1.8"},
        {"query and fragment", "plugin:app|identifier", service_page("a/b?day=3&x=%20#top"), "main", "main",
         Ok, "com.mirodel.desktop"},
        {"reaches the window module", "plugin:window|title", service_page("x?y#z"), "main", "main", Ok,
         "ハルモリ"},
        {"print", "plugin:webview|print", service_page("print?id=7"), "main", "main", Ok, nullptr},
        {"another web view label in main", "plugin:app|name", service_page(), "main", "side", Ok, "ハルモリ"},
        {"internal address over http", "plugin:app|name", "http://app.localhost/index.html", "main", "main",
         Ok, "ハルモリ"},
        {"internal address over https", "plugin:app|name", "https://app.localhost/", "main", "main", Ok,
         "ハルモリ"},
    });
}

// Rows vary the scheme, the host or the port, and the data page has no host at all. The host
// evil.app.localhost.example contains the internal name in its middle, so it would pass if the
// check searched for that name instead of comparing the whole host.
TEST_F(RequestCheck, OtherOriginsAreRefusedWithTheFullName) {
    run({
        {"other host", "plugin:window|title", "https://other.example/", "main", "main", NotAllowed,
         not_allowed("plugin:window|title")},
        {"sub-domain of a localhost name", "plugin:app|name", "https://evil.app.localhost.example/", "main", "main",
         NotAllowed, not_allowed("plugin:app|name")},
        {"http on the service host", "plugin:webview|print", http_page(), "main", "main", NotAllowed,
         not_allowed("plugin:webview|print")},
        {"another port", "plugin:webview|print", other_port_page(), "main", "main", NotAllowed,
         not_allowed("plugin:webview|print")},
        {"another port, app query", "plugin:app|name", other_port_page(), "main", "main", NotAllowed,
         not_allowed("plugin:app|name")},
        {"data page", "plugin:app|name", "data:text/html,hi", "main", "main", NotAllowed, not_allowed("plugin:app|name")},
    });
}

// A name that starts with plugin: is looked up exactly as sent, so even one trailing space makes
// it unknown. Plugin: with a capital is not that prefix, and the name counts as an application
// command: the service's page gets NotFound, another host NotAllowed.
TEST_F(RequestCheck, NamesMustMatchByteForByte) {
    run({
        {"capital module", "plugin:Window|title", service_page(), "main", "main", NotAllowed,
         not_allowed("plugin:Window|title")},
        {"capital command", "plugin:app|Name", service_page(), "main", "main", NotAllowed, not_allowed("plugin:app|Name")},
        {"extra segment", "plugin:app|name|x", service_page(), "main", "main", NotAllowed,
         not_allowed("plugin:app|name|x")},
        {"no bar", "plugin:appname", service_page(), "main", "main", NotAllowed, not_allowed("plugin:appname")},
        {"capital prefix is an application command", "Plugin:app|name", service_page(), "main", "main", NotFound,
         "Command Plugin:app|name not found"},
        {"capital prefix from another host", "Plugin:app|name", "https://other.example/", "main", "main", NotAllowed,
         not_allowed("Plugin:app|name")},
        {"trailing space", "plugin:app|name ", service_page(), "main", "main", NotAllowed,
         not_allowed("plugin:app|name ")},
    });
}

// Coming from the service or the internal address is not enough; the name itself needs a grant.
// The refusal reads the same as for a name that does not exist, such as plugin:appname above.
TEST_F(RequestCheck, KnownButUngrantedCommandsAreNotAllowed) {
    const std::string service = service_page();
    const std::string internal = "http://app.localhost/";
    run({
        {"window close", "plugin:window|close", service, "main", "main", NotAllowed, not_allowed("plugin:window|close")},
        {"window set_title", "plugin:window|set_title", service, "main", "main", NotAllowed,
         not_allowed("plugin:window|set_title")},
        {"app exit", "plugin:app|exit", service, "main", "main", NotAllowed, not_allowed("plugin:app|exit")},
        {"create_webview_window", "plugin:webview|create_webview_window", service, "main", "main", NotAllowed,
         not_allowed("plugin:webview|create_webview_window")},
        {"open_url from the service", "plugin:opener|open_url", service, "main", "main", NotAllowed,
         not_allowed("plugin:opener|open_url")},
        {"open_url from the internal address", "plugin:opener|open_url", internal, "main", "main", NotAllowed,
         not_allowed("plugin:opener|open_url")},
        {"open_url from another host", "plugin:opener|open_url", "https://other.example/", "main", "main", NotAllowed,
         not_allowed("plugin:opener|open_url")},
        {"reveal_item_in_dir", "plugin:opener|reveal_item_in_dir", service, "main", "main", NotAllowed,
         not_allowed("plugin:opener|reveal_item_in_dir")},
    });
}

// NotFound instead of NotAllowed shows that the check let the call through and dispatch then
// failed. The text names the module and not the command, so both rows expect the same one.
TEST_F(RequestCheck, GrantedCommandsWithoutAModuleOrUnknownToItAreNotFound) {
    run({
        {"tray", "plugin:tray|new", service_page(), "main", "main", NotFound, "plugin tray not found"},
        {"tray set_title", "plugin:tray|set_title", service_page(), "main", "main", NotFound, "plugin tray not found"},
    });
}

// A name without the plugin: prefix is an application command. From the service's origin and the
// internal address it passes the check and fails at lookup; another host is stopped earlier, with
// a text that does not tell whether the command exists.
TEST_F(RequestCheck, ApplicationCommandsAreNotFoundLocallyAndNotAllowedRemotely) {
    run({
        {"service origin", "save_booking", service_page("x"), "main", "main", NotFound, "Command save_booking not found"},
        {"internal address", "save_booking", "http://app.localhost/", "main", "main", NotFound,
         "Command save_booking not found"},
        {"other host", "save_booking", "https://other.example/", "main", "main", NotAllowed,
         not_allowed("save_booking")},
    });
}

// BadArgument comes from the command itself, so getting it in a row proves that the check was
// passed. The last row has both a foreign host and a window other than main, and still gets that
// far.
TEST_F(RequestCheck, ChannelFetchIsOpenToEveryPageAndWindow) {
    const std::string fetch(shell::CommandRouter::k_channel_fetch);
    // Past the check, the channel's poll wants the page script's document id.
    const std::string no_document =
        "the request carries no document id; send it through the bridge's page script";
    run({
        {"service origin", fetch, service_page(), "main", "main", BadArgument, no_document},
        {"other host", fetch, "https://other.example/", "main", "main", BadArgument, no_document},
        {"other window", fetch, "https://other.example/", "second", "second", BadArgument, no_document},
    });
}

// Labels are compared whole and with their case, so Main and main2 both fail. The first row leaves
// the web view at main and changes only the window, which shows that the web view's label cannot
// earn the grant.
TEST_F(RequestCheck, OnlyTheMainWindowIsGranted) {
    run({
        {"other label", "plugin:app|name", service_page(), "second", "main", NotAllowed, not_allowed("plugin:app|name")},
        {"label case", "plugin:app|name", service_page(), "Main", "main", NotAllowed, not_allowed("plugin:app|name")},
        {"label prefix", "plugin:app|name", service_page(), "main2", "main2", NotAllowed, not_allowed("plugin:app|name")},
        {"print elsewhere", "plugin:webview|print", service_page(), "popup", "popup", NotAllowed,
         not_allowed("plugin:webview|print")},
    });
}

// Dispatch on its own, behind a hand-made table that grants names the real
// one never holds.
TEST(CommandRouter, DispatchSplitsTheNameAndAnswersUnknownCommandsAndModules) {
    // Keyed by the full command name. Each name tried below is granted here, so an error in the
    // answers comes from dispatch and not from the check; plugin:opener|open_url, refused in the
    // tests above, gets through to its module this way.
    shell::GrantTable table;
    for (const char* name : {"plugin:app|launch", "plugin:app|name|ignored|too", "plugin:app", "plugin:nowhere|x",
                             "plugin:opener|open_url"}) {
        auto main = shell::Glob::compile("main");
        ASSERT_TRUE(main);
        table[name].push_back({std::nullopt, {*main}, {}, shell::LocalContext{}});
    }
    auto context = test_support::make_context();
    // The authority has to be replaced before the context is moved into the app, which answers
    // from what it was given then.
    context.authority = shell::Authority(std::move(table), {}, shell::AppCommandsNeedGrant::No, {});
    const auto app = test_support::make_app(std::move(context));

    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    struct DispatchCase {
        const char* command;
        std::optional<shell::ErrorCode> error;
        nlohmann::json want;
    };
    // The name is split at the bars: plugin:app|name|ignored|too gives module app and command
    // name, and the rest is dropped. plugin:app has no bar, so its command is empty and the text
    // keeps two spaces in a row.
    const DispatchCase cases[] = {
        {"plugin:app|launch", NotFound, "Command launch not found"},
        {"plugin:app|name|ignored|too", Ok, "ハルモリ"},
        {"plugin:app", NotFound, "Command  not found"},
        {"plugin:nowhere|x", NotFound, "plugin nowhere not found"},
        {"plugin:opener|open_url", NotAvailable, not_available("open_url")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto answer = test_support::call(app, c.command, *page);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.value, c.want);
    }
}

// The comparison covers the order as well as the names, so adding, removing or moving a module
// means changing this list. The missing tray is what makes the granted tray commands end in
// "plugin tray not found".
TEST(CommandRouter, RegistersTheModulesInOrderWithoutTray) {
    const auto context = test_support::make_context();
    const shell::CommandRouter router(context);
    EXPECT_EQ(router.module_names(), (std::vector<std::string_view>{"opener", "path", "event", "window", "webview",
                                                                     "app", "resources", "image", "menu",
                                                                     "channel"}));
}

}  // namespace
