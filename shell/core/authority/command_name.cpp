#include <string_view>

#include "shell/command.h"

namespace shell {

CommandName split_command_name(std::string_view name) {
    constexpr std::string_view k_prefix = "plugin:";
    if (!name.starts_with(k_prefix)) return {CommandName::Kind::Application, {}, name};

    auto rest = name.substr(k_prefix.size());
    auto first_bar = rest.find('|');
    if (first_bar == std::string_view::npos) return {CommandName::Kind::Module, rest, {}};

    auto module = rest.substr(0, first_bar);
    auto command = rest.substr(first_bar + 1);
    // Whatever follows a second "|" is not part of the command.
    command = command.substr(0, command.find('|'));
    return {CommandName::Kind::Module, module, command};
}

}  // namespace shell
