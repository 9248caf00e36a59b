#pragma once

// Page permissions as the shell holds them: the grant and refusal tables,
// the scope tables, the permission manifests, and the check of one page
// request against them. Read-only once built.

#include <cstdint>
#include <map>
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

struct LocalContext {};
struct RemoteContext {
    std::string pattern_source;
    url_pattern::UrlPattern pattern;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct GrantEntry {
    std::optional<std::uint64_t> scope;
    std::vector<Glob> windows;
    std::vector<Glob> webviews;
    ExecutionContext context;
};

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

// One request as the bridge hands it to the check.
struct PageRequest {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    const url::Url& page_address;
};

class Authority {
public:
    Authority() = default;
    Authority(GrantTable allowed, GrantTable denied, std::map<std::uint64_t, Scope> command_scopes,
              std::map<std::string, Scope> module_scopes, bool app_commands_need_grant, ManifestMap manifests);

    const GrantTable& allowed() const { return m_allowed; }
    const GrantTable& denied() const { return m_denied; }
    const ManifestMap& manifests() const { return m_manifests; }

private:
    GrantTable m_allowed;
    GrantTable m_denied;
    std::map<std::uint64_t, Scope> m_command_scopes;
    std::map<std::string, Scope> m_module_scopes;
    bool m_app_commands_need_grant = false;
    ManifestMap m_manifests;
};

}  // namespace shell
