#pragma once

// The one entry point the bridge calls for every decoded page call that
// carried the right key: classifies the page, checks the call against the
// grant tables and dispatches it to the registered command module. Made once
// per application, when it starts running.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/authority.h"
#include "shell/command.h"
#include "shell/context.h"

namespace shell {

class CommandModule;

class CommandRouter {
public:
    // Reads the context's authority and frontend address; the context must
    // outlive the router. `custom_schemes` are URL schemes whose
    // "<scheme>.localhost" hosts count as the application's own pages.
    explicit CommandRouter(const Context& context, std::vector<std::string> custom_schemes = {});

    PageLocality classify(const url::Url& page) const { return classify_page(page, m_local); }

    // Authorises and runs one call whose locality is set. Fails with
    // ErrorCode::NotAllowed (no text: the bridge words the refusal),
    // ErrorCode::NotFound (with the page's text), or the module's own error.
    Result<nlohmann::json> invoke(const AppHandle& app, const CommandRequest& request) const;

    // The command the bridge itself uses to deliver large results; every page
    // and every window may send it.
    static constexpr std::string_view k_channel_fetch = k_channel_fetch_command;

    // Host names that only the shell answers: the internal application host
    // and "<scheme>.localhost" for each custom scheme, the bridge's among them.
    std::vector<std::string> reserved_hosts() const;

    // The registered modules' names, in registration order.
    std::vector<std::string_view> module_names() const;

private:
    const Authority& m_authority;
    LocalOrigins m_local;
    const std::vector<std::unique_ptr<CommandModule>>& m_modules;
};

}  // namespace shell
