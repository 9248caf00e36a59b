/*
 * Checks how a change of window state becomes events, in two stages. The first test compares pairs
 * of states with shell::window_events alone; the second drives a window host over the fake backend
 * and reads what reaches the listeners in the event hub. There the order counts: listeners
 * register first, a first report sets the baseline, and the hub is polled only after the later
 * reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "events.h"
#include "shell/window.h"
#include "unit/support/app_fixture.h"
#include "window_events.h"

namespace {

using nlohmann::json;

TEST(WindowEvents, TheDifferencesBetweenTwoStates) {
    const auto before = test_support::main_window_state();
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything; each gets
        // a fresh copy of `before` to edit.
        void (*change)(shell::WindowState&);
        std::vector<std::pair<std::string, json>> want;
    };
    const Case cases[] = {
        {"nothing", [](shell::WindowState&) {}, {}},
        {"title only", [](shell::WindowState& s) { s.title = "other"; }, {}},
        {"resized",
         [](shell::WindowState& s) {
             s.inner.size = {900, 700};
         },
         {{"window:resized", {{"label", "main"}, {"width", 900}, {"height", 700}}}}},
        {"moved",
         [](shell::WindowState& s) {
             // Only the inner position moves, so no resize event may follow, and a negative
             // coordinate has to arrive unchanged.
             s.inner.position = {5, -6};
         },
         {{"window:moved", {{"label", "main"}, {"x", 5}, {"y", -6}}}}},
        {"focus lost",
         [](shell::WindowState& s) { s.focused = false; },
         {{"window:focus_lost", {{"label", "main"}}}}},
        {"scaled",
         [](shell::WindowState& s) {
             // Scale and size change together, from 1280x800 to 2560x1600. That gives two events,
             // the resize first, and the scale event repeats the new size.
             s.scale_factor = 2;
             s.inner.size = {2560, 1600};
         },
         {{"window:resized", {{"label", "main"}, {"width", 2560}, {"height", 1600}}},
          {"window:scale_factor_changed",
           {{"label", "main"}, {"scale_factor", 2.0}, {"width", 2560}, {"height", 1600}}}}},
        {"theme",
         [](shell::WindowState& s) { s.theme = shell::Theme::Dark; },
         {{"window:theme_changed", {{"label", "main"}, {"theme", "dark"}}}}},
    };
    for (const auto& c : cases) {
        auto after = before;
        c.change(after);
        std::vector<std::pair<std::string, json>> got;
        // Names and payloads go into a vector in the order they come, so the comparison also fails
        // on a missing, extra or reordered event.
        for (auto& event : shell::window_events("main", before, after))
            got.emplace_back(event.name, event.payload);
        EXPECT_EQ(got, c.want) << c.what;
    }
    // The shared state already has focus, so gaining it can't be a row in the table. Here the
    // unfocused state comes first and `before` serves as the later one.
    auto regained = shell::window_events(
        "main",
        [] {
            auto s = test_support::main_window_state();
            s.focused = false;
            return s;
        }(),
        before);
    ASSERT_EQ(regained.size(), 1u);
    EXPECT_EQ(regained[0].name, "window:focus_gained");
}

// The window's host turns the platform's "something changed" into events for
// the window's listeners, and the desktop theme into one app event.
TEST(WindowEvents, TheHostSendsThemToListeners) {
    auto app = test_support::make_app();
    auto& fake = test_support::fake_backend(app);
    auto address = shell::url::parse(test_support::service_page());
    ASSERT_TRUE(address);
    shell::App built_app(app);
    ASSERT_TRUE(shell::WindowBuilder(built_app, "main", *address).build());
    ASSERT_EQ(fake.windows.size(), 1u);
    // Building the window hands its host to the fake backend, which keeps it. The test then plays
    // the platform by calling the host directly.
    auto& host = *fake.windows[0].host;

    auto& hub = *app.state()->events;
    const shell::DocumentRef page{"main", std::string(32, 'e')};
    const std::string origin = address->origin();
    // The last argument is the listener's handler number, which comes back as "handler" in each
    // delivered item.
    ASSERT_TRUE(hub.listen(page, origin, "window:resized", shell::EventTarget::to("main"), 1));
    ASSERT_TRUE(hub.listen(page, origin, "window:resized", shell::EventTarget::to("other"), 2));
    ASSERT_TRUE(hub.listen(page, origin, "app:theme_changed", shell::EventTarget::any(), 3));

    // The first report only sets what later ones are compared with.
    fake.states["main"] = test_support::main_window_state();
    host.window_changed();
    // Size and theme both change before one report, so a single call has to yield both events.
    fake.states["main"].inner.size = {1000, 700};
    fake.states["main"].theme = shell::Theme::Dark;
    host.window_changed();
    host.window_changed();  // nothing new: nothing sent

    std::optional<json> answer;
    hub.poll(page, origin, true, [&answer](json value) { answer = std::move(value); });
    ASSERT_TRUE(answer);
    const auto& items = (*answer)["items"];
    // Two items from three reports: the repeat adds nothing, handler 2 is filtered out by its
    // target, and nobody listens for window:theme_changed.
    ASSERT_EQ(items.size(), 2u) << items.dump();
    EXPECT_EQ(items[0]["event"], "window:resized");
    EXPECT_EQ(items[0]["handler"], 1);  // not 2: that listener wants another window
    EXPECT_EQ(items[0]["payload"], (json{{"label", "main"}, {"width", 1000}, {"height", 700}}));
    EXPECT_EQ(items[1]["event"], "app:theme_changed");
    EXPECT_EQ(items[1]["payload"], (json{{"theme", "dark"}}));

    // The main frame moves on: the old document's listeners are gone.
    host.main_frame_committed();
    EXPECT_FALSE(hub.knows(page));
}

}  // namespace
