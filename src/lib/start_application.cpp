#include "lib/start_application.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "context/generate_context.h"
#include "lib/open_main_window.h"
#include "shell/app.h"
#include "shell/opener.h"
#include "shell/platform.h"

// Test builds inject one start-up fault each; the shipped program has none.
#ifndef MIRODEL_INJECT_FAULT
#define MIRODEL_INJECT_FAULT 0
#endif

namespace mirodel {

namespace {

enum class Fault { None, ContextFaults, RunFails, SetupFails, ThreadCannotStart };
constexpr Fault k_fault = static_cast<Fault>(MIRODEL_INJECT_FAULT);

constexpr std::size_t k_context_stack_size = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

// A service whose initialisation fails, so that building the application fails.
class FailingService final : public shell::Service {
public:
    shell::Result<void> initialise(shell::AppHandle&) override {
        return shell::fail("service initialisation failed (injected fault)");
    }
};

// Builds the generated context on the context thread. Any fault there is
// caught and reported here; the main thread only reads the result.
shell::Result<shell::Context> build_context() {
    std::optional<shell::Result<shell::Context>> built;
    std::string fault;
    std::size_t stack_size = k_context_stack_size;
    if constexpr (k_fault == Fault::ThreadCannotStart) stack_size = std::size_t{1} << 62;

    auto started = shell::run_on_thread("create-context", stack_size, [&] {
        try {
            if constexpr (k_fault == Fault::ContextFaults) throw std::runtime_error("injected fault");
            built.emplace(generate_context());
        } catch (const std::exception& e) {
            fault = e.what();
        } catch (...) {
            fault = "unknown fault";
        }
    });
    if (!started) fatal("unable to create thread with 8MiB stack: " + started.error().message);
    if (!built) fatal("the generated context failed during its creation: " + fault);
    if (!*built) fatal("the generated context failed during its creation: " + built->error().message);
    return std::move(*built);
}

}  // namespace

void start_application() {
    // The one place that picks the backend: this platform's.
    shell::AppBuilder builder(shell::platform_backend());
    builder.service(std::make_unique<shell::UrlOpener>(shell::platform_open_url));
    if constexpr (k_fault == Fault::RunFails) builder.service(std::make_unique<FailingService>());
    if constexpr (k_fault == Fault::SetupFails) {
        builder.setup([](shell::App&) -> shell::Result<void> {
            return shell::fail("the main window was not opened (injected fault)");
        });
    } else {
        builder.setup(open_main_window);
    }

    auto context = build_context();
    auto ran = std::move(builder).run(std::move(*context));
    fatal("error while running the application: " + (ran ? std::string("the event loop returned") : ran.error().message));
}

}  // namespace mirodel
