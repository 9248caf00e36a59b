#include "context/permissions.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/remote_pattern.h"
#include "context/grant_resolution.h"
#include "context/manifests.h"

namespace mirodel {

namespace {

std::vector<shell::Glob> compile_globs(std::span<const std::string_view> patterns) {
    std::vector<shell::Glob> globs;
    for (auto pattern : patterns) {
        // The rules' label patterns are fixed and valid. A glob that failed to
        // compile would be left out, and with it the label it would match.
        if (auto glob = shell::Glob::compile(pattern)) globs.push_back(std::move(*glob));
    }
    return globs;
}

}  // namespace

shell::GrantTable make_grant_table() {
    // Each remote pattern is compiled once and shared by its entries.
    std::map<std::string_view, std::shared_ptr<const shell::url_pattern::UrlPattern>> patterns;
    shell::GrantTable table;
    for (const auto& grant : k_resolved_grants) {
        std::string name = "plugin:";
        name += grant.module;
        name += '|';
        name += grant.command;

        shell::GrantEntry entry{
            .scope = std::nullopt,
            .windows = compile_globs(grant.windows),
            .webviews = compile_globs(grant.webviews),
            .context = shell::LocalContext{},
        };
        if (!grant.is_local()) {
            auto [found, inserted] = patterns.try_emplace(grant.remote_pattern);
            if (inserted) {
                // The pattern is fixed and valid; were it not, the entry would
                // keep a null pattern and match no page.
                if (auto compiled = shell::compile_remote_pattern(grant.remote_pattern))
                    found->second = std::make_shared<const shell::url_pattern::UrlPattern>(std::move(*compiled));
            }
            entry.context = shell::RemoteContext{std::string(grant.remote_pattern), found->second};
        }
        table[std::move(name)].push_back(std::move(entry));
    }
    return table;
}

shell::Authority make_authority() {
    return shell::Authority(make_grant_table(), {}, shell::AppCommandsNeedGrant::No, make_manifests());
}

}  // namespace mirodel
