#pragma once

// The one entry point the bridge calls for every page request that carried
// the right key: classifies the page, checks the request against the grant
// tables and dispatches it to the registered command module.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/authority.h"
#include "shell/url.h"

namespace shell {

class CommandModule;

// One page request, as the bridge has decoded it.
struct Invocation {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    const url::Url& page_address;
    const nlohmann::json& args;
};

// What goes back to the page: the command's result (ok), or its error value,
// which for a refusal is the refusal text as a JSON string.
struct InvokeOutcome {
    bool ok = false;
    nlohmann::json value;
};

class CommandRouter {
public:
    // Reads app.context().authority and app.context().record.frontend_address,
    // so the context must be set (run() has started). Cheap to make: the
    // built-in modules are shared, immutable and registered once per process.
    explicit CommandRouter(AppHandle app);
    // The same, with custom URL schemes whose "<scheme>.localhost" hosts count
    // as the application's own pages.
    CommandRouter(AppHandle app, std::vector<std::string> custom_schemes);

    InvokeOutcome invoke(const Invocation& invocation) const;

    // The command the bridge itself uses to deliver large results; every page
    // and every window may send it.
    static constexpr std::string_view k_channel_fetch = k_channel_fetch_command;

    // The registered modules' names, in registration order.
    std::vector<std::string_view> module_names() const;

private:
    AppHandle m_app;
    LocalOrigins m_local;
    const std::vector<std::unique_ptr<CommandModule>>* m_modules;
};

}  // namespace shell
