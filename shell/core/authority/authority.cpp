#include "shell/authority.h"

#include <algorithm>
#include <string>
#include <utility>

#include "remote_pattern.h"

namespace shell {

namespace {

bool context_matches(const ExecutionContext& context, const url::Url& page, PageLocality locality) {
    if (const auto* remote = std::get_if<RemoteContext>(&context)) {
        if (locality != PageLocality::Remote || !remote->pattern) return false;
        return remote_pattern_matches(*remote->pattern, page);
    }
    return locality == PageLocality::Local;
}

bool labels_match(const GrantEntry& entry, const PageRequest& request) {
    auto matches = [](std::string_view label) { return [label](const Glob& glob) { return glob.matches(label); }; };
    return std::ranges::any_of(entry.webviews, matches(request.webview_label)) ||
           std::ranges::any_of(entry.windows, matches(request.window_label));
}

}  // namespace

Authority::Authority(GrantTable allowed, GrantTable denied, std::map<std::uint64_t, Scope> command_scopes,
                     std::map<std::string, Scope> module_scopes, bool app_commands_need_grant, ManifestMap manifests)
    : m_allowed(std::move(allowed)),
      m_denied(std::move(denied)),
      m_command_scopes(std::move(command_scopes)),
      m_module_scopes(std::move(module_scopes)),
      m_app_commands_need_grant(app_commands_need_grant),
      m_manifests(std::move(manifests)) {}

bool entry_matches(const GrantEntry& entry, const PageRequest& request, PageLocality locality) {
    // Labels first: a glob of a short label is cheaper than a URL pattern test.
    return labels_match(entry, request) && context_matches(entry.context, request.page_address, locality);
}

std::optional<Grants> Authority::resolve(const PageRequest& request, PageLocality locality) const {
    // 1. A refusal entry whose context matches the page refuses the command.
    if (auto refused = m_denied.find(request.command); refused != m_denied.end()) {
        for (const auto& entry : refused->second)
            if (context_matches(entry.context, request.page_address, locality)) return std::nullopt;
    }

    // 2. The whole name, compared byte for byte.
    auto granted = m_allowed.find(request.command);
    if (granted == m_allowed.end()) return std::nullopt;

    // 3. Keep the matching entries, in table order. Nothing is copied unless
    // one matches.
    Grants kept;
    for (const auto& entry : granted->second)
        if (entry_matches(entry, request, locality)) kept.push_back(entry);

    // 4. No entry kept, no grant.
    if (kept.empty()) return std::nullopt;
    return kept;
}

Result<Grants> Authority::authorise(const PageRequest& request, PageLocality locality) const {
    const auto name = split_command_name(request.command);

    // An application command from a local page needs no grant unless the flag
    // asks for one.
    if (name.kind == CommandName::Kind::Application && locality == PageLocality::Local && !m_app_commands_need_grant)
        return Grants{};

    auto grants = resolve(request, locality);
    if (grants) return std::move(*grants);
    // The bridge's own channel fetch is open to every page and every window.
    if (request.command == k_channel_fetch_command) return Grants{};
    return fail(not_allowed_text(request.command));
}

std::string not_allowed_text(std::string_view command_name) {
    std::string text = "Command ";
    text += command_name;
    text += " not allowed by ACL";
    return text;
}

}  // namespace shell
