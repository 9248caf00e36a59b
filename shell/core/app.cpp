#include "shell/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "bridge.h"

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
    emit(state, RunEvent::Ready);
}

}  // namespace

AppBuilder::AppBuilder() : m_state(std::make_shared<AppState>()) {}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_run_event(RunEventCallback callback) {
    m_state->on_run_event = std::move(callback);
    return *this;
}

Result<void> AppBuilder::run(Context context) && {
    m_state->context.emplace(std::move(context));

    auto key = bridge::generate_key();
    if (!key) return fail("cannot make the bridge key: " + key.error().message);
    m_state->bridge_key = std::move(*key);

    // Services come up in the order they were registered; the first failure
    // fails the build.
    AppHandle handle(m_state);
    Result<void> initialised;
    m_state->services.for_each([&](Service& service) {
        if (initialised) initialised = service.initialise(handle);
    });
    if (!initialised) return initialised;

    auto ran = backend::run_event_loop(
        [state = m_state, setup = std::move(m_setup)] { on_loop_ready(state, setup); });
    if (!ran) return ran;

    emit(m_state, RunEvent::Exit);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
}

namespace core {

void window_destroyed(const std::shared_ptr<AppState>& state, std::string_view label) {
    auto& windows = state->windows;
    auto found = std::find(windows.begin(), windows.end(), label);
    if (found == windows.end()) return;
    windows.erase(found);
    if (!windows.empty()) return;
    // The last window is gone: announce the exit. Nothing can prevent it.
    emit(state, RunEvent::ExitRequested);
    backend::quit_event_loop();
}

std::vector<std::string> page_scripts(const AppState& state) {
    std::vector<std::string> scripts{bridge::page_script(state.bridge_key)};
    if (state.context && state.context->module_page_scripts)
        for (auto& script : *state.context->module_page_scripts) scripts.push_back(script);
    return scripts;
}

}  // namespace core

}  // namespace shell
