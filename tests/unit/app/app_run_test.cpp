#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/window.h"
#include "unit/support/app_fixture.h"
#include "unit/support/fake_backend.h"

namespace {

// A service that notes its initialisation in a shared log and may fail it.
class NotingService : public shell::Service {
public:
    NotingService(std::shared_ptr<std::vector<std::string>> log, std::string name, bool fails)
        : m_log(std::move(log)), m_name(std::move(name)), m_fails(fails) {}
    shell::Result<void> initialise(shell::AppHandle& app) override {
        // Services come up with the context already in place.
        m_log->push_back(m_name + (app.state()->context ? "" : " without context"));
        if (m_fails) return shell::fail(m_name + " cannot start");
        return {};
    }

private:
    std::shared_ptr<std::vector<std::string>> m_log;
    std::string m_name;
    bool m_fails;
};

struct First final : NotingService {
    using NotingService::NotingService;
};
struct Second final : NotingService {
    using NotingService::NotingService;
};
struct Third final : NotingService {
    using NotingService::NotingService;
};

// Building fails at the first service that cannot start: run() returns its
// error, the later services are not started, and no loop or hook ever runs.
TEST(AppRun, ServicesStartInRegistrationOrderAndTheFirstFailureEndsTheBuild) {
    auto log = std::make_shared<std::vector<std::string>>();
    bool hook_ran = false;
    shell::AppBuilder builder(std::make_unique<test_support::FakeBackend>());
    builder.service(std::make_unique<First>(log, "first", false))
        .service(std::make_unique<Second>(log, "second", true))
        .service(std::make_unique<Third>(log, "third", false))
        .setup([&](shell::App&) -> shell::Result<void> {
            hook_ran = true;
            return {};
        });
    auto ran = std::move(builder).run(shell::Context{});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message, "second cannot start");
    EXPECT_EQ(*log, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(hook_ran);
}

TEST(WindowBuilder, RefusesASecondWindowWithTheSameLabel) {
    auto handle = test_support::make_app();
    handle.state()->windows.push_back("main");
    auto address = shell::url::parse("https://localhost:8443/");
    ASSERT_TRUE(address);
    shell::App app(handle);
    auto built = shell::WindowBuilder(app, "main", *address).build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message, "a window with the label `main` already exists");
    EXPECT_EQ(handle.state()->windows, (std::vector<std::string>{"main"}));
}

// The whole run over a fake backend: the window the core asks for, what its
// host does with the page's requests, and the exit when it is gone.
TEST(AppRun, BuildsTheWindowCarriesItsRequestsAndEndsWhenItIsDestroyed) {
    auto backend_owner = std::make_unique<test_support::FakeBackend>();
    auto* backend = backend_owner.get();
    std::vector<shell::RunEvent> events;
    std::vector<std::string> handed_over;
    std::optional<shell::BridgeResponse> answer;
    std::optional<shell::BridgeResponse> wrong_key_answer = shell::BridgeResponse{};

    auto context = test_support::make_context();
    context.default_icon = shell::Image{1, 1, {1, 2, 3, 4}};
    backend->on_loop = [&](test_support::FakeBackend& fake) {
        ASSERT_EQ(fake.windows.size(), 1u);
        auto& host = *fake.windows[0].host;
        host.new_window_requested("", {});  // window.open('') parses to nothing
        host.new_window_requested("mailto:desk@example.test", {});
        std::string origin = test_support::service_page();
        origin.pop_back();
        // The bridge key is the fake's bytes 0, 1, 2, ... in hex.
        std::string key;
        for (int i = 0; i < 32; ++i) key += (i < 16 ? "0" : "1") + std::string(1, "0123456789abcdef"[i % 16]);
        answer = host.bridge_request(
            {"mirodel-ipc://localhost/plugin%3Aapp%7Cname", origin, key, "", std::nullopt});
        testing::internal::CaptureStderr();
        wrong_key_answer = host.bridge_request(
            {"mirodel-ipc://localhost/plugin%3Aapp%7Cname", origin, "0", "", std::nullopt});
        testing::internal::GetCapturedStderr();
        fake.destroy(0);
    };
    shell::AppBuilder builder(std::move(backend_owner));
    builder.on_run_event([&](const shell::AppHandle&, shell::RunEvent event) { events.push_back(event); })
        .setup([&](shell::App& app) -> shell::Result<void> {
            auto address = shell::url::parse(test_support::service_page());
            if (!address) return shell::fail(address.error());
            shell::WindowBuilder window(app, "main", *address);
            window.title("ハルモリ").on_new_window([&](shell::url::Url url, shell::NewWindowFeatures) {
                handed_over.push_back(url.href());
                return shell::NewWindowAnswer::Refuse;
            });
            auto built = std::move(window).build();
            if (!built) return shell::fail(built.error());
            return {};
        });
    auto ran = std::move(builder).run_until_exit(std::move(context));
    ASSERT_TRUE(ran) << ran.error().message;

    ASSERT_EQ(backend->windows.size(), 1u);
    const auto& plan = backend->windows[0].plan;
    EXPECT_EQ(plan.label, "main");
    EXPECT_EQ(plan.start_address, test_support::service_page());
    EXPECT_EQ(plan.title, "ハルモリ");
    // No size given: the default; no icon given: the context's.
    EXPECT_EQ(plan.inner_size.width, 800);
    EXPECT_EQ(plan.inner_size.height, 600);
    EXPECT_FALSE(plan.min_inner_size);
    EXPECT_EQ(plan.icon, (shell::Image{1, 1, {1, 2, 3, 4}}));
    EXPECT_EQ(plan.profile_name, "com.mirodel.desktop");
    // The bridge's page script with this run's key, then the events script,
    // which needs the bridge.
    ASSERT_EQ(plan.page_scripts.size(), 2u);
    EXPECT_NE(plan.page_scripts[0].find("'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'"),
              std::string::npos);
    EXPECT_NE(plan.page_scripts[1].find("__mirodel_events"), std::string::npos);
    // The loop's timer answers held event polls once they are old.
    ASSERT_EQ(backend->timers.size(), 1u);

    EXPECT_EQ(handed_over, (std::vector<std::string>{"mailto:desk@example.test"}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "\"ハルモリ\"");
    EXPECT_FALSE(wrong_key_answer);
    EXPECT_EQ(events, (std::vector<shell::RunEvent>{shell::RunEvent::Ready, shell::RunEvent::ExitRequested,
                                                     shell::RunEvent::Exit}));
    EXPECT_EQ(backend->quits, 1);
}

TEST(AppRun, WindowFailuresAreWordedOnceForEveryBackend) {
    struct Case {
        const char* name;
        shell::WindowBuildError error;
        const char* want;
    };
    const Case cases[] = {
        {"window", {shell::WindowPart::Window, "ignored"}, "runtime error: failed to create window"},
        {"web view", {shell::WindowPart::Webview, "no engine"}, "runtime error: failed to create webview: no engine"},
        {"own text", {shell::WindowPart::Webview, "Could not find the runtime", true},
         "runtime error: Could not find the runtime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = test_support::make_app();
        static_cast<test_support::FakeBackend&>(*handle.state()->backend).build_error = c.error;
        auto address = shell::url::parse(test_support::service_page());
        ASSERT_TRUE(address);
        shell::App app(handle);
        auto built = shell::WindowBuilder(app, "main", *address).build();
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().message, c.want);
        EXPECT_TRUE(handle.state()->windows.empty());
    }
}

}  // namespace
