/*
 * Turns the compile-time manifest table into the map that the shell's authority is built with.
 * Each row passes through make_manifest, which fills in the default set, then the generated allow
 * and deny pairs, then the permissions written by hand. Text is copied from the table's views into
 * strings along the way.
 */
#include "context/manifests.h"

#include <string>
#include <vector>

namespace mirodel {

namespace {

std::vector<std::string> strings(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

// Only the command is rewritten, the prefix is copied as it is: "deny-" with "set_icon" gives
// "deny-set-icon".
std::string rule_name(std::string_view prefix, std::string_view command) {
    std::string name(prefix);
    for (char c : command) name += c == '_' ? '-' : c;
    return name;
}

shell::PermissionManifest make_manifest(const ManifestData& data) {
    shell::PermissionManifest manifest;
    if (!data.default_set.empty())
        manifest.default_set = shell::PermissionSet{"default", "", strings(data.default_set)};

    // The identifiers take dashes, while the command lists keep the raw name with its underscores.
    for (auto command : data.commands) {
        auto allow = rule_name("allow-", command);
        auto deny = rule_name("deny-", command);
        shell::Permission allows;
        allows.identifier = allow;
        allows.commands_allowed = {std::string(command)};
        manifest.permissions.emplace(allow, std::move(allows));
        shell::Permission denies;
        denies.identifier = deny;
        denies.commands_denied = {std::string(command)};
        manifest.permissions.emplace(deny, std::move(denies));
    }

    for (const auto& permission : data.permissions) {
        shell::Permission made;
        made.identifier = std::string(permission.identifier);
        made.commands_allowed = strings(permission.allowed);
        made.commands_denied = strings(permission.denied);
        if (!permission.scope_allowed_urls.empty()) {
            // Created only when there are URLs to hold, so other permissions keep scope_allowed
            // unset.
            made.scope_allowed.emplace();
            for (auto url : permission.scope_allowed_urls) made.scope_allowed->push_back(nlohmann::json::object({{"url", url}}));
        }
        manifest.permissions.emplace(made.identifier, std::move(made));
    }
    return manifest;
}

}  // namespace

shell::ManifestMap make_manifests() {
    shell::ManifestMap manifests;
    for (const auto& data : k_manifests) manifests.emplace(std::string(data.key), make_manifest(data));
    return manifests;
}

}  // namespace mirodel
