#pragma once

// Page permissions as the shell holds them: the grant and refusal tables, the
// permission manifests, and the check of one page request against them.
// Everything here is built once, before the event loop starts, and only read
// afterwards, so checks on any thread need no lock and nothing is held while a
// command runs.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/command.h"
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

// True when the entry's context and labels match the request.
bool entry_matches(const GrantEntry& entry, const CommandRequest& request);

// The entries that granted a request, in table order: a view into the table,
// which lives as long as the application, filtered by the request, which must
// outlive the view. Empty when the request needed no grant (an application
// command from a local page, or the bridge's channel fetch).
class Grants {
public:
    Grants() = default;
    // `first` is the first entry of `row` that matches `request`.
    Grants(std::span<const GrantEntry> row, std::size_t first, const CommandRequest& request)
        : m_row(row), m_first(first), m_request(&request) {}

    class iterator {
    public:
        using value_type = GrantEntry;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Grants* grants, std::size_t at) : m_grants(grants), m_at(at) {}
        const GrantEntry& operator*() const { return m_grants->m_row[m_at]; }
        const GrantEntry* operator->() const { return &m_grants->m_row[m_at]; }
        iterator& operator++() {
            m_at = m_grants->next_match(m_at + 1);
            return *this;
        }
        iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.m_at == b.m_at; }

    private:
        const Grants* m_grants = nullptr;
        std::size_t m_at = 0;
    };

    iterator begin() const { return {this, m_request ? m_first : m_row.size()}; }
    iterator end() const { return {this, m_row.size()}; }
    bool empty() const { return begin() == end(); }
    std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }
    const GrantEntry& front() const { return *begin(); }

private:
    std::size_t next_match(std::size_t at) const {
        while (at < m_row.size() && !entry_matches(m_row[at], *m_request)) ++at;
        return at;
    }

    std::span<const GrantEntry> m_row;
    std::size_t m_first = 0;
    const CommandRequest* m_request = nullptr;
};

enum class AppCommandsNeedGrant { No, Yes };

class Authority {
public:
    Authority() = default;
    Authority(GrantTable allowed, GrantTable denied, AppCommandsNeedGrant app_commands, ManifestMap manifests);
    Authority(const Authority& other);
    Authority& operator=(const Authority& other);
    Authority(Authority&&) noexcept = default;
    Authority& operator=(Authority&&) noexcept = default;

    // The whole decision for one request: the grants with which it goes on to
    // dispatch, or ErrorCode::NotAllowed (with no text: the bridge words the
    // refusal). The request's locality must already be set.
    Result<Grants> authorise(const CommandRequest& request) const;

    const GrantTable& allowed() const { return m_allowed; }
    const GrantTable& denied() const { return m_denied; }
    AppCommandsNeedGrant app_commands() const { return m_app_commands; }
    // The permission manifests that the grants were resolved from. The check
    // does not read them; they describe the grants to whoever asks.
    const ManifestMap& manifests() const { return m_manifests; }

private:
    // The tables keep byte order for whoever reads them whole; a request finds
    // its row through an open-addressing index of the same rows: one short
    // hash and, almost always, one compare. Moving a table keeps its nodes, so
    // the index survives a move; a copy builds its own.
    class Index {
    public:
        Index() = default;
        explicit Index(const GrantTable& table);
        const std::vector<GrantEntry>* find(std::string_view name) const;
        bool empty() const { return m_used == 0; }

    private:
        struct Slot {
            std::string_view name;
            const std::vector<GrantEntry>* row = nullptr;
        };
        std::vector<Slot> m_slots;  // a power of two, at most half full
        std::size_t m_used = 0;
    };

    GrantTable m_allowed;
    GrantTable m_denied;
    AppCommandsNeedGrant m_app_commands = AppCommandsNeedGrant::No;
    ManifestMap m_manifests;
    Index m_allowed_index;
    Index m_denied_index;
};

// The refusal text for a request that no grant covers.
std::string not_allowed_text(std::string_view command_name);

}  // namespace shell
