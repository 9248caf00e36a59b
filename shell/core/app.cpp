#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge.h"
#include "events.h"
#include "resources.h"
#include "shell/backend.h"
#include "shell/router.h"

namespace shell {

namespace {

void emit(const std::shared_ptr<AppState>& state, RunEvent event) {
    if (state->on_run_event) state->on_run_event(AppHandle(state), event);
}

// Runs once, inside the event loop: the set-up hook, then the Ready event.
// A failing hook ends the process here, before anything else runs.
void on_loop_ready(const std::shared_ptr<AppState>& state, const SetupHook& setup) {
    if (setup) {
        App app{AppHandle(state)};
        auto done = setup(app);
        if (!done) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                         done.error().message.c_str());
            std::fflush(stderr);
            std::_Exit(101);
        }
    }
    // Held event polls are answered empty once they are old, so that no
    // request stays open longer than the engine would wait.
    state->backend->start_timer(1000, [weak = std::weak_ptr<AppState>(state)] {
        if (auto alive = weak.lock()) alive->events->expire_polls_now();
    });
    emit(state, RunEvent::Ready);
}

}  // namespace

AppState::AppState() : events(std::make_unique<EventHub>()), resources(std::make_unique<ResourceTable>()) {}
AppState::~AppState() = default;

AppBuilder::AppBuilder(std::unique_ptr<Backend> backend) : m_state(std::make_shared<AppState>()) {
    m_state->backend = std::move(backend);
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_run_event(RunEventCallback callback) {
    m_state->on_run_event = std::move(callback);
    return *this;
}

Result<void> AppBuilder::run_until_exit(Context context) && {
    if (!m_state->backend) return fail("the application has no backend");
    m_state->context.emplace(std::move(context));
    m_state->router = std::make_unique<CommandRouter>(*m_state->context);

    auto key = bridge::generate_key(*m_state->backend);
    if (!key) return fail("cannot make the bridge key: " + key.error().message);
    m_state->bridge_key = std::move(*key);

    // Services come up in the order they were registered; the first failure
    // fails the build.
    AppHandle handle(m_state);
    Result<void> initialised;
    m_state->services.for_each([&](Service& service) {
        if (initialised) initialised = service.initialise(handle);
    });
    SHELL_TRY(initialised);

    SHELL_TRY(m_state->backend->run_event_loop(
        [state = m_state, setup = std::move(m_setup)] { on_loop_ready(state, setup); }));
    emit(m_state, RunEvent::Exit);
    return {};
}

Result<void> AppBuilder::run(Context context) && {
    SHELL_TRY(std::move(*this).run_until_exit(std::move(context)));
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
}

}  // namespace shell
