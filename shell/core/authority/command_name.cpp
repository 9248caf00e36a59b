#include <string_view>

#include "shell/command.h"

namespace shell {

CommandName split_command_name(std::string_view name) {
    constexpr std::string_view k_prefix = "plugin:";
    if (!name.starts_with(k_prefix)) return {CommandName::Kind::Application, {}, name};

    // One pass for both bars; names are short, so a plain loop beats two searches.
    const char* const begin = name.data() + k_prefix.size();
    const char* const end = name.data() + name.size();
    const char* first_bar = begin;
    while (first_bar != end && *first_bar != '|') ++first_bar;
    const std::string_view module(begin, static_cast<std::size_t>(first_bar - begin));
    if (first_bar == end) return {CommandName::Kind::Module, module, {}};

    // Whatever follows a second "|" is not part of the command.
    const char* command_end = first_bar + 1;
    while (command_end != end && *command_end != '|') ++command_end;
    return {CommandName::Kind::Module, module,
            std::string_view(first_bar + 1, static_cast<std::size_t>(command_end - first_bar - 1))};
}

}  // namespace shell
