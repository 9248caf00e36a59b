#pragma once

// A command module: a name as pages write it ("window"), the commands it
// declares, and how it runs them.

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/authority.h"
#include "shell/command.h"
#include "shell/result.h"

namespace shell {

// One granted call on its way into its module.
struct CommandCall {
    const AppHandle& app;
    const CommandRequest& request;
    // The grant entries that let the request through; their scopes are the
    // command's scopes.
    const Grants& grants;

    // The command part alone ("title" of "plugin:window|title").
    std::string_view command() const { return request.parts.command; }
    const nlohmann::json& args() const { return request.args; }
};

class CommandModule {
public:
    CommandModule(std::string_view name, std::span<const std::string_view> commands)
        : m_name(name), m_commands(commands) {}
    virtual ~CommandModule() = default;

    std::string_view name() const { return m_name; }
    std::span<const std::string_view> commands() const { return m_commands; }
    // The command lists are sorted, so a binary search decides.
    bool knows(std::string_view command) const { return std::ranges::binary_search(m_commands, command); }

    // Runs a command that the module knows. The error's text goes to the page.
    virtual Result<nlohmann::json> run(const CommandCall& call) const = 0;

private:
    std::string_view m_name;
    std::span<const std::string_view> m_commands;
};

// The answer for a command the module knows but cannot carry out here.
Unexpected<Error> not_available(std::string_view command);

// The modules every application has, in registration order: opener, path,
// event, window, webview, app, resources, image, menu, and the bridge's
// channel module. There is no tray module. Registered on first use; the
// modules keep no state, so one list serves every application and thread.
const std::vector<std::unique_ptr<CommandModule>>& builtin_modules();

}  // namespace shell
