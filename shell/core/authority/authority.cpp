#include "shell/authority.h"

#include <algorithm>
#include <string>
#include <utility>

namespace shell {

namespace {

bool context_matches(const ExecutionContext& context, const CommandRequest& request) {
    if (const auto* remote = std::get_if<RemoteContext>(&context)) {
        if (request.locality != PageLocality::Remote || !remote->pattern) return false;
        return url_pattern::remote_pattern_matches(*remote->pattern, request.page.href());
    }
    return request.locality == PageLocality::Local;
}

bool labels_match(const GrantEntry& entry, const CommandRequest& request) {
    auto matches = [](std::string_view label) { return [label](const Glob& glob) { return glob.matches(label); }; };
    return std::ranges::any_of(entry.webviews, matches(request.webview_label)) ||
           std::ranges::any_of(entry.windows, matches(request.window_label));
}

Unexpected<Error> not_allowed() { return fail(ErrorCode::NotAllowed, {}); }

}  // namespace

Authority::Authority(GrantTable allowed, GrantTable denied, AppCommandsNeedGrant app_commands, ManifestMap manifests)
    : m_allowed(std::move(allowed)),
      m_denied(std::move(denied)),
      m_app_commands(app_commands),
      m_manifests(std::move(manifests)) {}

bool entry_matches(const GrantEntry& entry, const CommandRequest& request) {
    // Labels first: a glob of a short label is cheaper than a URL pattern test.
    return labels_match(entry, request) && context_matches(entry.context, request);
}

Result<Grants> Authority::authorise(const CommandRequest& request) const {
    // An application command from a local page needs no grant unless the flag
    // asks for one.
    if (request.parts.kind == CommandName::Kind::Application && request.locality == PageLocality::Local &&
        m_app_commands == AppCommandsNeedGrant::No)
        return Grants{};

    // The bridge's own channel fetch is open to every page and every window.
    const bool channel_fetch = request.name == k_channel_fetch_command;

    // 1. A refusal entry whose context matches the page refuses the command.
    if (!m_denied.empty()) {
        if (auto refused = m_denied.find(request.name); refused != m_denied.end()) {
            for (const auto& entry : refused->second)
                if (context_matches(entry.context, request)) return channel_fetch ? Result<Grants>(Grants{}) : not_allowed();
        }
    }

    // 2. The whole name, compared byte for byte.
    auto granted = m_allowed.find(request.name);
    if (granted == m_allowed.end()) return channel_fetch ? Result<Grants>(Grants{}) : not_allowed();

    // 3. The grant is a view of the matching entries, in table order; nothing
    // is copied. The first match is found here, the rest when someone looks.
    const std::span<const GrantEntry> row = granted->second;
    for (std::size_t at = 0; at < row.size(); ++at)
        if (entry_matches(row[at], request)) return Grants(row, at, request);

    // 4. No entry kept, no grant.
    return channel_fetch ? Result<Grants>(Grants{}) : not_allowed();
}

std::string not_allowed_text(std::string_view command_name) {
    std::string text = "Command ";
    text += command_name;
    text += " not allowed by ACL";
    return text;
}

}  // namespace shell
