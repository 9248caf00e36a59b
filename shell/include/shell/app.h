#pragma once

// The application: a builder with a backend, a service registry, a set-up hook
// and a run-event callback; run() builds it and drives the backend's event
// loop on the calling thread, which becomes the UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/context.h"
#include "shell/result.h"
#include "shell/service.h"
#include "shell/window_state.h"

namespace shell {

class AppHandle;
class Backend;
class CommandRouter;
class EventHub;
class ResourceTable;
struct MenuBars;

// Ready: once, after the set-up hook has succeeded. ExitRequested: the last
// window is gone; nothing can prevent the exit. Exit: the loop has ended and
// the process is about to exit with status 0.
enum class RunEvent { Ready, ExitRequested, Exit };

using RunEventCallback = std::function<void(const AppHandle&, RunEvent)>;

// What every copy of the application handle shares. Touched only on the UI
// thread once run() has started.
namespace bridge {
class WrongKeyLog;
}

struct AppState {
    AppState();
    ~AppState();

    std::unique_ptr<Backend> backend;
    ServiceRegistry services;
    std::optional<Context> context;  // set when run() starts
    std::unique_ptr<CommandRouter> router;  // made with the context
    RunEventCallback on_run_event;
    std::string bridge_key;            // this run's bridge key; never logged
    std::vector<std::string> windows;  // labels of the open windows
    std::unique_ptr<bridge::WrongKeyLog> wrong_key_log;  // made on the first wrong key
    std::unique_ptr<EventHub> events;  // listeners and deliveries to pages
    std::unique_ptr<ResourceTable> resources;  // host objects that pages hold by id
    std::unique_ptr<MenuBars> menu_bars;       // the menu bars that pages have set; made on first use
    std::optional<Theme> desktop_theme;        // as a window last reported it
};

// A cheap, copyable handle on the running application.
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<AppState> state) : m_state(std::move(state)) {}

    // The registered service of type T, or nullptr.
    template <class T>
    T* service() const {
        return m_state->services.find<T>();
    }
    const ServiceRegistry& services() const { return m_state->services; }
    const Context& context() const { return *m_state->context; }

    const std::shared_ptr<AppState>& state() const { return m_state; }

private:
    std::shared_ptr<AppState> m_state;
};

// What the set-up hook gets: the built application.
class App {
public:
    explicit App(AppHandle handle) : m_handle(std::move(handle)) {}
    const AppHandle& handle() const { return m_handle; }

private:
    AppHandle m_handle;
};

using SetupHook = std::function<Result<void>(App&)>;

class AppBuilder {
public:
    // The application runs on `backend` (shell/platform.h has the platform's).
    explicit AppBuilder(std::unique_ptr<Backend> backend);

    template <class T>
    AppBuilder& service(std::unique_ptr<T> service) {
        m_state->services.add(std::move(service));
        return *this;
    }
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_run_event(RunEventCallback callback);

    // Builds the application with `context` and runs its event loop. When the
    // loop ends normally the process exits with status 0 and this never
    // returns; it returns only the error of a failed build. A failing set-up
    // hook ends the process with status 101.
    Result<void> run(Context context) &&;

    // The same, but returns when the loop has ended instead of exiting; for
    // tests that run the application over a fake backend.
    Result<void> run_until_exit(Context context) &&;

private:
    std::shared_ptr<AppState> m_state;
    SetupHook m_setup;
};

}  // namespace shell
