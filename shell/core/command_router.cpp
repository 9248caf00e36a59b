#include "shell/router.h"

#include <algorithm>
#include <string>
#include <utility>

#include "modules/command_module.h"
#include "shell/backend.h"

namespace shell {

namespace {

LocalOrigins local_origins(const Context& context, std::vector<std::string> custom_schemes) {
    LocalOrigins local;
    const auto& frontend = context.record.frontend_address;
    // A folder of built-in assets is served under the internal address, which
    // then stands in for the frontend.
    if (frontend)
        if (const auto* address = std::get_if<url::Url>(&*frontend)) local.frontend = *address;
    local.custom_schemes = std::move(custom_schemes);
    return local;
}

Unexpected<Error> not_found(std::string text) { return fail(ErrorCode::NotFound, std::move(text)); }

}  // namespace

CommandRouter::CommandRouter(const Context& context, std::vector<std::string> custom_schemes)
    : m_authority(context.authority),
      m_local(local_origins(context, std::move(custom_schemes))),
      m_modules(builtin_modules()) {}

std::vector<std::string> CommandRouter::reserved_hosts() const {
    std::vector<std::string> hosts{m_local.internal_host};
    auto add = [&hosts](std::string host) {
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(std::move(host));
    };
    for (const auto& scheme : m_local.custom_schemes) add(scheme + ".localhost");
    add(std::string(k_bridge_scheme) + ".localhost");
    return hosts;
}

std::vector<std::string_view> CommandRouter::module_names() const {
    std::vector<std::string_view> names;
    for (const auto& module : m_modules) names.push_back(module->name());
    return names;
}

Result<nlohmann::json> CommandRouter::invoke(const AppHandle& app, const CommandRequest& request) const {
    // The tables are read-only, so the check holds nothing while the command runs.
    SHELL_TRY_ASSIGN(const Grants grants, m_authority.authorise(request));

    // No application commands are registered.
    if (request.parts.kind == CommandName::Kind::Application)
        return not_found("Command " + std::string(request.name) + " not found");

    // The first registered module of that name handles the command part.
    for (const auto& module : m_modules) {
        if (module->name() != request.parts.module) continue;
        if (!module->knows(request.parts.command))
            return not_found("Command " + std::string(request.parts.command) + " not found");
        return module->run(CommandCall{app, request, grants});
    }
    return not_found("plugin " + std::string(request.parts.module) + " not found");
}

}  // namespace shell
