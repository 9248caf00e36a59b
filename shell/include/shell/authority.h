#pragma once

// Page permissions as the shell holds them: the grant and refusal tables,
// the scope tables, the permission manifests, and the check of one page
// request against them. Everything here is built once, before the event loop
// starts, and only read afterwards, so checks on any thread need no lock and
// nothing is held while a command runs.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/glob.h"
#include "shell/result.h"
#include "shell/url.h"
#include "shell/url_pattern.h"

namespace shell {

// The host under which the shell serves pages built into the program, in its
// http and https forms.
inline constexpr std::string_view k_internal_app_host = "app.localhost";

// The bridge's own command for delivering large results. Exempt from the
// grant check for every page and every window.
inline constexpr std::string_view k_channel_module = "channel";
inline constexpr std::string_view k_channel_fetch_command = "plugin:channel|fetch";

struct LocalContext {};
struct RemoteContext {
    std::string pattern_source;
    // Compiled once when the table is built and shared by every entry with
    // the same source. Null only if the source failed to compile; such an
    // entry matches no page.
    std::shared_ptr<const url_pattern::UrlPattern> pattern;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct GrantEntry {
    std::optional<std::uint64_t> scope;
    std::vector<Glob> windows;
    std::vector<Glob> webviews;
    ExecutionContext context;
};

// Command name to its entries, in resolution order. Keys compare as whole
// byte strings.
using GrantTable = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct Scope {
    std::vector<nlohmann::json> allowed;
    std::vector<nlohmann::json> denied;
};

struct Permission {
    std::string identifier;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::optional<std::vector<nlohmann::json>> scope_allowed;
    std::optional<std::vector<nlohmann::json>> scope_denied;
    std::optional<std::string> description;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;
};

using ManifestMap = std::map<std::string, PermissionManifest>;

enum class PageLocality { Local, Remote };

// What makes a page one of the application's own.
struct LocalOrigins {
    // The internal application address's host.
    std::string internal_host = std::string(k_internal_app_host);
    // The frontend base address: scheme, host and port count, nothing else.
    // Without one the internal application address stands in.
    std::optional<url::Url> frontend;
    // Custom URL schemes registered with the shell; "<scheme>.localhost" under
    // the internal address's scheme is local.
    std::vector<std::string> custom_schemes;
};

// Local when the page is under the internal application address, has the
// frontend's scheme, host and port, or is a registered custom scheme's host;
// remote otherwise.
PageLocality classify_page(const url::Url& page, const LocalOrigins& local);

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

// One request as the bridge hands it to the check.
struct PageRequest {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    const url::Url& page_address;
};

// The entries that granted a request, in table order; empty when the request
// needed no grant (an application command from a local page, or the bridge's
// channel fetch).
using Grants = std::vector<GrantEntry>;

class Authority {
public:
    Authority() = default;
    Authority(GrantTable allowed, GrantTable denied, std::map<std::uint64_t, Scope> command_scopes,
              std::map<std::string, Scope> module_scopes, bool app_commands_need_grant, ManifestMap manifests);

    // Resolves the command name against the tables: no grant (nullopt) when
    // the refusal table matches, the name is absent from the grant table or
    // none of its entries matches the page and labels; otherwise the kept
    // entries, copied out of the table.
    std::optional<Grants> resolve(const PageRequest& request, PageLocality locality) const;

    // The whole decision for one request: the refusal text, or the grants
    // with which it goes on to dispatch.
    Result<Grants> authorise(const PageRequest& request, PageLocality locality) const;

    const GrantTable& allowed() const { return m_allowed; }
    const GrantTable& denied() const { return m_denied; }
    const std::map<std::uint64_t, Scope>& command_scopes() const { return m_command_scopes; }
    const std::map<std::string, Scope>& module_scopes() const { return m_module_scopes; }
    bool app_commands_need_grant() const { return m_app_commands_need_grant; }
    const ManifestMap& manifests() const { return m_manifests; }

private:
    GrantTable m_allowed;
    GrantTable m_denied;
    std::map<std::uint64_t, Scope> m_command_scopes;
    std::map<std::string, Scope> m_module_scopes;
    bool m_app_commands_need_grant = false;
    ManifestMap m_manifests;
};

// True when the entry's context and labels match the request.
bool entry_matches(const GrantEntry& entry, const PageRequest& request, PageLocality locality);

// The refusal text for a request that no grant covers.
std::string not_allowed_text(std::string_view command_name);

}  // namespace shell
