#include "shell/authority.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "shell/remote_pattern.h"

namespace shell {

namespace {

bool context_matches(const ExecutionContext& context, const CommandRequest& request) {
    if (const auto* remote = std::get_if<RemoteContext>(&context)) {
        if (request.locality != PageLocality::Remote || !remote->pattern) return false;
        return remote_pattern_matches(*remote->pattern, request.page);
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
      m_manifests(std::move(manifests)),
      m_allowed_index(m_allowed),
      m_denied_index(m_denied) {}

Authority::Authority(const Authority& other)
    : m_allowed(other.m_allowed),
      m_denied(other.m_denied),
      m_app_commands(other.m_app_commands),
      m_manifests(other.m_manifests),
      m_allowed_index(m_allowed),
      m_denied_index(m_denied) {}

Authority& Authority::operator=(const Authority& other) {
    if (this != &other) *this = Authority(other);
    return *this;
}

namespace {

// Command names share the "plugin:" prefix and differ in length and in their
// last bytes, so the length and the last eight bytes make a good hash without
// reading the whole name. Equal hashes are told apart by the compare.
std::size_t name_hash(std::string_view name) {
    std::uint64_t tail = 0;
    if (name.size() >= 8) {
        std::memcpy(&tail, name.data() + name.size() - 8, 8);
    } else {
        for (char c : name) tail = tail << 8 | static_cast<unsigned char>(c);
    }
    const std::uint64_t mixed = (tail ^ (name.size() * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(mixed ^ (mixed >> 29));
}

}  // namespace

Authority::Index::Index(const GrantTable& table) {
    std::size_t capacity = 8;
    while (capacity < table.size() * 2) capacity *= 2;
    m_slots.resize(capacity);
    for (const auto& [name, row] : table) {
        std::size_t at = name_hash(name) & (capacity - 1);
        while (m_slots[at].row) at = (at + 1) & (capacity - 1);
        m_slots[at] = {name, &row};
    }
    m_used = table.size();
}

const std::vector<GrantEntry>* Authority::Index::find(std::string_view name) const {
    if (m_used == 0) return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    // Never full, so every probe ends at an empty slot at the latest.
    for (std::size_t at = name_hash(name) & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (!slot.row) return nullptr;
        if (slot.name == name) return slot.row;
    }
}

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
    if (!m_denied_index.empty()) {
        if (const auto* refused = m_denied_index.find(request.name)) {
            for (const auto& entry : *refused)
                if (context_matches(entry.context, request)) return channel_fetch ? Result<Grants>(Grants{}) : not_allowed();
        }
    }

    // 2. The whole name, compared byte for byte.
    const auto* granted = m_allowed_index.find(request.name);
    if (!granted) return channel_fetch ? Result<Grants>(Grants{}) : not_allowed();

    // 3. The grant is a view of the matching entries, in table order; nothing
    // is copied. The first match is found here, the rest when someone looks.
    const std::span<const GrantEntry> row = *granted;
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
