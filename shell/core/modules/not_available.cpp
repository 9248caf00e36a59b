/*
 * Builds the NotAvailable failure that module code returns for a command it has no branch for.
 */
#include <string>

#include "modules/command_module.h"

namespace shell {

Unexpected<Error> not_available(std::string_view command) {
    std::string text = "Command ";
    text += command;
    text += " is not available on this platform yet";
    return fail(ErrorCode::NotAvailable, std::move(text));
}

}  // namespace shell
