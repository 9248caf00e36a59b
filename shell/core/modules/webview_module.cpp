/*
 * Answers the web view commands from the application's window list and the backend. Listing and
 * printing return before the `label` argument is read, so a label that a page passes has no effect
 * on what is printed; the remaining commands act on the label that args::label settles. Printing
 * has two ways to answer: through a deferred reply when the request carries one, otherwise from an
 * outcome filled in during the call.
 */
#include "modules/webview_module.h"

#include <algorithm>

#include "modules/arguments.h"
#include "modules/window_json.h"
#include "shell/backend.h"
#include "shell/module_commands.h"

namespace shell {

using nlohmann::json;

WebviewModule::WebviewModule() : CommandModule("webview", modules::k_webview_commands) {}

Result<json> WebviewModule::run(const CommandCall& call) const {
    Backend& backend = *call.app.state()->backend;
    const auto command = call.command();

    if (command == "get_all_webviews") {
        json all = json::array();
        for (const auto& label : call.app.state()->windows)
            all.push_back({{"label", label}, {"window_label", label}});
        return all;
    }

    if (command == "print") {
        // The page's own web view only: printing is granted to remote pages too.
        std::string label(call.request.webview_label);
        if (std::ranges::find(call.app.state()->windows, label) == call.app.state()->windows.end())
            return fail(ErrorCode::NotFound, "webview `" + label + "` not found");
        if (call.request.later) {
            // Answered once the dialog is up, which may be after this returns.
            auto answer = call.request.later->take();
            // The callback holds its own copy of `answer`, since it may run after this function
            // has returned.
            backend.print(label, [answer](Result<void> shown) {
                if (shown) {
                    answer(json());
                } else {
                    answer(fail(std::move(shown).error()));
                }
            });
            return json();
        }
        // Starts as a failure, which stands if print returns without having called the callback.
        Result<void> outcome = fail(ErrorCode::Failed, "the print dialog did not report back");
        backend.print(label, [&outcome](Result<void> shown) { outcome = std::move(shown); });
        SHELL_TRY(outcome);
        return json();
    }

    // The web view a command is about: the `label` argument, else the caller's.
    SHELL_TRY_ASSIGN(auto label, args::label(call, call.request.webview_label, "webview"));
    if (command == "webview_position" || command == "webview_size") {
        SHELL_TRY_ASSIGN(auto bounds, backend.webview_bounds(label));
        return command == "webview_size" ? to_json(bounds.size) : to_json(bounds.position);
    }
    if (command == "internal_toggle_devtools") {
        SHELL_TRY_ASSIGN(bool open, backend.toggle_devtools(label));
        return json(open);
    }
    return not_available(command);
}

}  // namespace shell
