#include "shell/router.h"

#include <string>
#include <utility>

#include "modules/command_module.h"

namespace shell {

namespace {

LocalOrigins local_origins(const AppHandle& app, std::vector<std::string> custom_schemes) {
    LocalOrigins local;
    const auto& frontend = app.context().record.frontend_address;
    // A folder of built-in assets is served under the internal address, which
    // then stands in for the frontend.
    if (frontend)
        if (const auto* address = std::get_if<url::Url>(&*frontend)) local.frontend = *address;
    local.custom_schemes = std::move(custom_schemes);
    return local;
}

InvokeOutcome error_answer(std::string text) { return {false, nlohmann::json(std::move(text))}; }

}  // namespace

CommandRouter::CommandRouter(AppHandle app) : CommandRouter(std::move(app), {}) {}

CommandRouter::CommandRouter(AppHandle app, std::vector<std::string> custom_schemes)
    : m_app(std::move(app)),
      m_local(local_origins(m_app, std::move(custom_schemes))),
      m_modules(&builtin_modules()) {}

std::vector<std::string_view> CommandRouter::module_names() const {
    std::vector<std::string_view> names;
    for (const auto& module : *m_modules) names.push_back(module->name());
    return names;
}

InvokeOutcome CommandRouter::invoke(const Invocation& invocation) const {
    const PageRequest request{invocation.command, invocation.window_label, invocation.webview_label,
                              invocation.page_address};
    const auto locality = classify_page(invocation.page_address, m_local);

    // The tables are read-only, so the check holds nothing while the command runs.
    auto grants = m_app.context().authority.authorise(request, locality);
    if (!grants) return error_answer(std::move(grants).error().message);

    const auto name = split_command_name(invocation.command);
    // No application commands are registered.
    if (name.kind == CommandName::Kind::Application)
        return error_answer("Command " + std::string(invocation.command) + " not found");

    // The first registered module of that name handles the command part.
    for (const auto& module : *m_modules) {
        if (module->name() != name.module) continue;
        if (!module->knows(name.command)) return error_answer("Command " + std::string(name.command) + " not found");
        const CommandCall call{m_app, name.command, invocation.window_label, invocation.webview_label,
                               invocation.args, *grants};
        auto result = module->run(call);
        if (!result) return error_answer(std::move(result).error().message);
        return {true, std::move(*result)};
    }
    return error_answer("plugin " + std::string(name.module) + " not found");
}

}  // namespace shell
