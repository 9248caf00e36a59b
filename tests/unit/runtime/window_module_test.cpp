/*
 * Sends window, webview and print commands to an application on the fake backend and compares each
 * answer with an expected error and value. Most tests hand rows of cases to run(), which calls
 * them in order from the page in "main". The rows of one test share one application, so a toggle
 * in one row shows in the next. Two tests work differently: one sends print through the bridge and
 * holds back the backend's callback, the other walks the grant table to see that each granted
 * command has a handler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/permissions.h"
#include "unit/support/app_fixture.h"

namespace {

using nlohmann::json;
using shell::ErrorCode;
using test_support::fake_backend;

// Lets a row say Ok where it expects no error; it compares equal to the empty error of a
// successful answer.
constexpr std::optional<ErrorCode> Ok = std::nullopt;

struct Case {
    std::string command;
    // A row's {} makes this JSON null, not an empty object, so such rows also show that a command
    // copes with no arguments at all.
    json args;
    std::optional<ErrorCode> error;
    // The result when error is empty, otherwise the text the page gets for the failure.
    json value;
};

// Two monitors side by side, the second one scaled and primary.
std::vector<shell::MonitorInfo> two_monitors() {
    // Each entry gives the name, full area, work area, scale and primary flag. The left work area
    // loses 40 pixels at the bottom (1080 to 1040); the right one starts 32 lower and is 32
    // shorter (1440 to 1408), so its position differs from the monitor's too.
    return {
        {"left", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1, false},
        {"right", {{1920, 0}, {2560, 1440}}, {{1920, 32}, {2560, 1408}}, 2, true},
    };
}

// The primary flag has no key here, and since values are compared whole, an answer that included
// it would fail.
json left_json() {
    return {
        {"name", "left"},
        {"size", {{"width", 1920}, {"height", 1080}}},
        {"position", {{"x", 0}, {"y", 0}}},
        {"work_area", {{"size", {{"width", 1920}, {"height", 1040}}}, {"position", {{"x", 0}, {"y", 0}}}}},
        {"scale_factor", 1}};
}
json right_json() {
    return {{"name", "right"},
            {"size", {{"width", 2560}, {"height", 1440}}},
            {"position", {{"x", 1920}, {"y", 0}}},
            {"work_area",
             {{"size", {{"width", 2560}, {"height", 1408}}}, {"position", {{"x", 1920}, {"y", 32}}}}},
            {"scale_factor", 2}};
}

// GoogleTest makes a new fixture object for each test, so toggles and settings on m_app don't
// carry over from one test to another.
class Modules : public ::testing::Test {
protected:
    void SetUp() override {
        auto& fake = fake_backend(m_app);
        fake.monitor_list = two_monitors();
        fake.cursor = shell::PhysicalPosition{17, -4};
        // A second window, on the right monitor for the most part, not resizable.
        auto side = test_support::main_window_state();
        side.title = "side";
        // Spans x from 1800 to 2600 across the border at 1920: 120 columns lie on the left monitor
        // and 680 on the right. Its corner is on the left one, so choosing a monitor by the corner
        // alone would give the wrong answer.
        side.outer = {{1800, 100}, {800, 600}};
        side.inner = {{1801, 130}, {798, 569}};
        side.resizable = false;
        side.scale_factor = 2;
        side.theme = shell::Theme::Dark;
        // A window needs both entries: the state lets the fake backend answer queries about it,
        // and the label in `windows` makes the application list it.
        fake.states["side"] = side;
        m_app.state()->windows.push_back("side");
    }

    void run(const std::vector<Case>& cases) {
        auto page = shell::url::parse(test_support::service_page());
        ASSERT_TRUE(page);
        for (const auto& c : cases) {
            // All rows share the same two checks, so the trace is what tells which command and
            // arguments failed.
            SCOPED_TRACE(c.command + " " + c.args.dump());
            // Window and web view default to "main", which is why a row without a label is about
            // that window.
            auto answer = test_support::call(m_app, c.command, *page, c.args);
            EXPECT_EQ(answer.error, c.error);
            EXPECT_EQ(answer.value, c.value);
        }
    }

    shell::AppHandle m_app = test_support::make_app_with_window();
};

TEST_F(Modules, WindowQueries) {
    const json side = {{"label", "side"}};
    // A label that is missing or null means the caller's own window. Monitor areas include their
    // left and top edges but not the right and bottom ones: x 1919.5 is still on the left monitor
    // and 1920 is on the right. The point (100, 1200) lies below the left monitor's 1080 rows, and
    // although the right one reaches down to 1440 it doesn't cover that x, so the answer is null.
    run({
        {"plugin:window|title", {}, Ok, "ハルモリ"},
        {"plugin:window|title", side, Ok, "side"},
        {"plugin:window|title", {{"label", nullptr}}, Ok, "ハルモリ"},
        {"plugin:window|inner_size", {}, Ok, {{"width", 1280}, {"height", 800}}},
        {"plugin:window|outer_size", {}, Ok, {{"width", 1282}, {"height", 831}}},
        {"plugin:window|inner_position", {}, Ok, {{"x", 100}, {"y", 80}}},
        {"plugin:window|outer_position", side, Ok, {{"x", 1800}, {"y", 100}}},
        {"plugin:window|scale_factor", side, Ok, 2},
        {"plugin:window|is_resizable", side, Ok, false},
        {"plugin:window|is_visible", {}, Ok, true},
        {"plugin:window|is_maximized", {}, Ok, false},
        {"plugin:window|theme", {}, Ok, "light"},
        {"plugin:window|theme", side, Ok, "dark"},
        {"plugin:window|get_all_windows", {}, Ok, {"main", "side"}},
        {"plugin:window|cursor_position", {}, Ok, {{"x", 17}, {"y", -4}}},
        {"plugin:window|available_monitors", {}, Ok, {left_json(), right_json()}},
        {"plugin:window|primary_monitor", {}, Ok, right_json()},
        {"plugin:window|current_monitor", {}, Ok, left_json()},
        {"plugin:window|current_monitor", side, Ok, right_json()},
        {"plugin:window|monitor_from_point", {{"x", 1919.5}, {"y", 0}}, Ok, left_json()},
        {"plugin:window|monitor_from_point", {{"x", 1920}, {"y", 1439}}, Ok, right_json()},
        {"plugin:window|monitor_from_point", {{"x", 100}, {"y", 1200}}, Ok, nullptr},
        {"plugin:window|monitor_from_point", {{"x", -1}, {"y", -1}}, Ok, nullptr},
    });
}

TEST_F(Modules, WindowErrors) {
    const std::string mobile = " belongs to mobile platforms; a desktop window has none";
    // Each message names the command and the argument at fault. 1e300 is a valid number but no
    // possible pixel position, so it gets a wording of its own, unlike the string "1".
    run({
        {"plugin:window|title", {{"label", "nowhere"}}, ErrorCode::NotFound, "window `nowhere` not found"},
        {"plugin:window|title",
         {{"label", 7}},
         ErrorCode::BadArgument,
         "Command title needs the argument label, a string or null"},
        {"plugin:window|monitor_from_point",
         {{"x", 1}},
         ErrorCode::BadArgument,
         "Command monitor_from_point needs the argument y, a number"},
        {"plugin:window|monitor_from_point",
         {{"x", "1"}, {"y", 1}},
         ErrorCode::BadArgument,
         "Command monitor_from_point needs the argument x, a number"},
        {"plugin:window|monitor_from_point",
         {{"x", 1e300}, {"y", 1}},
         ErrorCode::BadArgument,
         "Command monitor_from_point needs the argument x, a number of pixels"},
        {"plugin:window|activity_name", {}, ErrorCode::Unsupported, "Command activity_name" + mobile},
        {"plugin:window|scene_identifier", {}, ErrorCode::Unsupported, "Command scene_identifier" + mobile},
    });
}

TEST_F(Modules, ToggleMaximizeLeavesAFixedSizeWindowAlone) {
    // Two toggles bring "main" back to where it began. The fake backend flips any window that has
    // a state, so "side" staying unmaximized shows that the command itself holds back for a
    // fixed-size window, while still answering success.
    run({
        {"plugin:window|internal_toggle_maximize", {}, Ok, nullptr},
        {"plugin:window|is_maximized", {}, Ok, true},
        {"plugin:window|internal_toggle_maximize", {}, Ok, nullptr},
        {"plugin:window|is_maximized", {}, Ok, false},
        {"plugin:window|internal_toggle_maximize", {{"label", "side"}}, Ok, nullptr},
        {"plugin:window|is_maximized", {{"label", "side"}}, Ok, false},
    });
}

TEST_F(Modules, WebviewCommands) {
    // The web view's position is (0, 0) even for "side", whose inner area starts at (1801, 130),
    // so it isn't a screen position. The devtools command answers with the new state, hence true
    // and then false.
    run({
        {"plugin:webview|get_all_webviews",
         {},
         Ok,
         {{{"label", "main"}, {"window_label", "main"}}, {{"label", "side"}, {"window_label", "side"}}}},
        {"plugin:webview|webview_size", {}, Ok, {{"width", 1280}, {"height", 800}}},
        {"plugin:webview|webview_position", {{"label", "side"}}, Ok, {{"x", 0}, {"y", 0}}},
        {"plugin:webview|webview_size", {{"label", "gone"}}, ErrorCode::NotFound, "webview `gone` not found"},
        {"plugin:webview|internal_toggle_devtools", {}, Ok, true},
        {"plugin:webview|internal_toggle_devtools", {}, Ok, false},
        {"plugin:webview|print", {{"label", "side"}}, Ok, nullptr},
    });
    // print is about the caller's own web view, whatever the arguments say.
    EXPECT_EQ(fake_backend(m_app).printed, (std::vector<std::string>{"main"}));

    // Set only now because it makes each later print fail; the backend's code and text must reach
    // the page unchanged.
    fake_backend(m_app).print_error = shell::Error{ErrorCode::Failed, "no printing here"};
    run({{"plugin:webview|print", {}, ErrorCode::Failed, "no printing here"}});
}

// Through the bridge, print answers only when the dialog is up.
TEST_F(Modules, PrintAnswersWhenTheDialogIsShown) {
    m_app.state()->bridge_key = std::string(64, 'a');
    auto& fake = fake_backend(m_app);
    // Makes the fake keep the callback instead of calling it at once, which opens a gap between
    // request and dialog that the test can look into.
    fake.hold_print = true;
    std::string origin = test_support::service_page();
    // The service page ends in "/", while an origin carries no path.
    origin.pop_back();
    const std::string key = m_app.state()->bridge_key;
    // In the path %3A stands for ":" and %7C for "|", so this names the command
    // plugin:webview|print.
    const shell::BridgeRequest request{.uri = "mirodel-ipc://localhost/plugin%3Awebview%7Cprint",
                                       .origin = origin,
                                       .key = key,
                                       .body = "{}",
                                       .document = std::nullopt};
    std::optional<shell::BridgeResponse> response;
    shell::bridge::handle_request(
        m_app, {"main", "main"}, request,
        [&response](std::optional<shell::BridgeResponse> r) { response = std::move(r); });
    EXPECT_FALSE(response);
    ASSERT_TRUE(fake.pending_print);
    // Reports success, as a platform does once the dialog is up; only now may the response arrive,
    // with "null" as the JSON text of an empty result.
    fake.pending_print({});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "null");
}

}  // namespace

// Every command that the application grants in these modules is carried out
// by a module: on a backend that answers every query, none of them answers
// "not available", whatever its arguments.
TEST_F(Modules, NoGrantedCommandOfTheseModulesIsLeftUnavailable) {
    auto& fake = fake_backend(m_app);
    // Without these entries the fake falls back to the base backend's NotAvailable, which would
    // look just like a command that no module handles.
    for (auto folder : {shell::Folder::AppData, shell::Folder::Home}) fake.folders[folder] = "/home/u";
    auto page = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(page);
    const std::string document(32, 'a');
    const std::vector<std::string> modules = {"app", "event", "path", "resources", "webview", "window"};
    std::size_t checked = 0;
    for (const auto& [name, entries] : mirodel::make_grant_table()) {
        auto parts = shell::split_command_name(name);
        if (std::ranges::find(modules, std::string(parts.module)) == modules.end()) continue;
        // The second set has plausible values, so that commands get past their argument checks to
        // the part that does the work.
        for (const json& args :
             {json::object(), json{{"path", "a"}, {"event", "e"}, {"handler", 1}, {"id", 1}}}) {
            SCOPED_TRACE(name + " " + args.dump());
            auto answer = test_support::call(m_app, name, *page, args, "main", "main", document);
            // Other errors, such as BadArgument or NotFound, are fine here: they show that some
            // handler took the command.
            EXPECT_NE(answer.error, ErrorCode::NotAvailable) << answer.value.dump();
        }
        ++checked;
    }
    // Counts each command once although it's called twice, 54 in all. It keeps the loop from
    // passing with nothing checked, and has to change along with the grants of these modules.
    EXPECT_EQ(checked, 28u + 5 + 4 + 8 + 8 + 1);
}
