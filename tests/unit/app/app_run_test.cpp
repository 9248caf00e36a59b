#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/window.h"
#include "unit/authority/app_fixture.h"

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
    shell::AppBuilder builder;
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

}  // namespace
