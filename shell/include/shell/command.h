#pragma once

// One page call as the bridge has decoded it: the command name, already
// split, the labels of the web view that sent it, the page address, parsed
// once, and the arguments. The grant check, the router and the modules all
// read this one record.

#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/url.h"

namespace shell {

// A command name split into its module and command parts. A name without the
// "plugin:" prefix is an application command, with `module` empty and
// `command` the whole name.
struct CommandName {
    enum class Kind { Module, Application };
    Kind kind = Kind::Application;
    std::string_view module;
    std::string_view command;
};

// The module is the text after "plugin:" up to the first "|"; the command is
// the text between the first and the second "|", or to the end. Whatever
// follows a second "|" is ignored here (the table lookup does not ignore it).
CommandName split_command_name(std::string_view name);

enum class PageLocality { Local, Remote };

struct CommandRequest {
    std::string_view name;  // the whole command name, as the page wrote it
    CommandName parts;      // split_command_name(name)
    std::string_view window_label;
    std::string_view webview_label;
    const url::Url& page;  // the page address: its Origin, parsed
    PageLocality locality = PageLocality::Remote;
    const nlohmann::json& args;  // always an object
};

}  // namespace shell
