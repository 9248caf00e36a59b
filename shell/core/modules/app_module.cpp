/*
 * Answers a page's questions about the application and lets a document listen to application
 * events. run compares the command's name with one case after another, and the first match
 * returns; a name that matches none ends in not_available. The listener commands read their
 * arguments through the args functions and app_event, and any failure there returns before the
 * shared event registry is touched.
 */
#include "modules/app_module.h"

#include <algorithm>
#include <string>

#include "documents.h"
#include "events.h"
#include "modules/arguments.h"
#include "shell/module_commands.h"
#include "window_events.h"

namespace shell {

namespace {

// The name of one of the application's events, else BadArgument listing them.
Result<std::string> app_event(const CommandCall& call) {
    // A missing or non-string argument fails here with the reader's own message; the list of
    // events is built only for a string that is not among them.
    SHELL_TRY_ASSIGN(auto name, args::string(call, "event"));
    if (std::ranges::find(k_app_events, name) != std::end(k_app_events)) return name;
    std::string text = "unknown application event `" + name + "`; the events are:";
    for (auto known : k_app_events) text += " " + std::string(known);
    return fail(ErrorCode::BadArgument, std::move(text));
}

}  // namespace

AppModule::AppModule() : CommandModule("app", modules::k_app_commands) {}

Result<nlohmann::json> AppModule::run(const CommandCall& call) const {
    const auto& context = call.app.context();
    const auto& record = context.record;
    // Values from the configuration record win; the context's identity fills in only when the
    // record leaves the name or version out. The identifier has no such fallback.
    if (call.command() == "name") return nlohmann::json(record.product_name.value_or(context.identity.display_name));
    if (call.command() == "version") return nlohmann::json(record.version.value_or(context.identity.version.to_string()));
    if (call.command() == "identifier") return nlohmann::json(record.identifier);
    if (call.command() == modules::k_toolkit_version_command) return nlohmann::json(modules::k_toolkit_version);
    // The program is not told how it was packaged, so it has no bundle type.
    if (call.command() == "bundle_type") return nlohmann::json(nullptr);
    if (call.command() == "supports_multiple_windows") return nlohmann::json(true);
    if (call.command() == "register_listener") {
        SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
        SHELL_TRY_ASSIGN(auto name, app_event(call));
        // The limit makes sure the number fits in 32 bits before it is cast to HandlerId.
        SHELL_TRY_ASSIGN(auto handler, args::integer(call, "handler", UINT32_MAX));
        SHELL_TRY_ASSIGN(
            auto id, call.app.state()->events->listen(document, call.request.page.origin(), name,
                                                      EventTarget::any(), static_cast<HandlerId>(handler)));
        // The page has to keep this id: remove_listener needs it together with the same event
        // name, from the calling document.
        return nlohmann::json(id);
    }
    if (call.command() == "remove_listener") {
        SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
        SHELL_TRY_ASSIGN(auto name, app_event(call));
        SHELL_TRY_ASSIGN(auto id, args::integer(call, "id"));
        SHELL_TRY(call.app.state()->events->unlisten(document, name, id));
        return nlohmann::json();
    }
    return not_available(call.command());
}

}  // namespace shell
