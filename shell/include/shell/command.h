#pragma once

// One page call as the bridge has decoded it: the command name, already
// split, the labels of the web view that sent it, the page address, parsed
// once, and the arguments. The grant check, the router and the modules all
// read this one record.

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/result.h"
#include "shell/url.h"

namespace shell {

// Lets a command answer after it has returned. take() hands over the one
// call that answers the page; once taken, what the command returns is not
// sent.
class LaterAnswer {
public:
    virtual ~LaterAnswer() = default;
    virtual std::function<void(Result<nlohmann::json>)> take() = 0;
};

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
    // The page script's id of the calling document (documents.h); empty when
    // the request carried none.
    std::string_view document = {};
    // Set when the transport can answer later; a command that answers later
    // (a held poll) takes the answer over from it.
    LaterAnswer* later = nullptr;
};

}  // namespace shell
