/*
 * Carries out the event commands of a page by turning their arguments into calls on the
 * application's event hub. Listening and unlistening work on the calling document, while emitting
 * needs only the page's origin, which the hub receives along with the event. Each argument is read
 * and checked before the hub is called, so a bad one changes nothing there.
 */
#include "modules/event_module.h"

#include "documents.h"
#include "events.h"
#include "modules/arguments.h"
#include "shell/module_commands.h"

namespace shell {

namespace {

using nlohmann::json;

Result<std::string> event_name(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto name, args::string(call, "event"));
    SHELL_TRY(check_event_name(name));
    return name;
}

// For `listen` the label filters what is heard; for the emit commands it says where the event
// goes. Without `required`, an absent target means any, "main" means that label, and an empty text
// is an error rather than another way to say any.
Result<EventTarget> target_label(const CommandCall& call, bool required) {
    if (required) {
        SHELL_TRY_ASSIGN(auto label, args::string(call, "target"));
        if (label.empty()) return args::bad(call, "target", "a label that is not empty");
        return EventTarget::to(std::move(label));
    }
    SHELL_TRY_ASSIGN(auto label, args::optional_string(call, "target"));
    if (!label) return EventTarget::any();
    if (label->empty()) return args::bad(call, "target", "a label that is not empty, or null");
    return EventTarget::to(std::move(*label));
}

// An event sent without a payload carries JSON null.
json payload_of(const CommandCall& call) {
    const auto* payload = args::find(call, "payload");
    return payload ? *payload : json();
}

}  // namespace

EventModule::EventModule() : CommandModule("event", modules::k_event_commands) {}

Result<json> EventModule::run(const CommandCall& call) const {
    auto& hub = *call.app.state()->events;
    const auto command = call.command();
    if (command == "listen") {
        SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
        SHELL_TRY_ASSIGN(auto name, event_name(call));
        SHELL_TRY_ASSIGN(auto filter, target_label(call, false));
        // The bound keeps the value within 32 bits, so the cast to HandlerId below loses nothing.
        SHELL_TRY_ASSIGN(auto handler, args::integer(call, "handler", UINT32_MAX));
        SHELL_TRY_ASSIGN(auto id, hub.listen(document, call.request.page.origin(), name, std::move(filter),
                                             static_cast<HandlerId>(handler)));
        return json(id);
    }
    if (command == "unlisten") {
        SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
        SHELL_TRY_ASSIGN(auto name, event_name(call));
        SHELL_TRY_ASSIGN(auto id, args::integer(call, "id"));
        SHELL_TRY(hub.unlisten(document, name, id));
        return json();
    }
    if (command == "emit" || command == "emit_to") {
        SHELL_TRY_ASSIGN(auto name, event_name(call));
        SHELL_TRY_ASSIGN(auto target, target_label(call, command == "emit_to"));
        std::string origin = call.request.page.origin();
        // The answer says how many listeners it was queued for.
        return json(hub.emit(name, payload_of(call), target, origin));
    }
    // Reached only by a command that the module declares but no branch above handles.
    return not_available(command);
}

}  // namespace shell
