#pragma once

// Resolution of the capability rules into grant entries, evaluated by the
// compiler: the grant table's shape is fixed before the program exists, and
// a rule that names an unknown permission, or a table of the wrong size,
// fails the build.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "context/capability_rules.h"
#include "context/manifests.h"

namespace mirodel {

// One grant entry before its patterns are compiled.
struct ResolvedGrant {
    std::string_view module;  // as pages write it: the key without "core:"
    std::string_view command;
    std::span<const std::string_view> windows;
    std::span<const std::string_view> webviews;
    std::string_view remote_pattern;  // empty for a local entry

    constexpr bool is_local() const { return remote_pattern.empty(); }
};

struct Resolution {
    bool ok = true;          // false when a reference names nothing
    std::size_t count = 0;   // entries made, whether or not they fitted
};

namespace resolution_detail {

constexpr std::string_view k_core_prefix = "core:";
constexpr int k_max_depth = 8;

// The index of the manifest with `key`, or manifests.size(). An index rather
// than a pointer: GCC's sanitizer builds cannot fold a pointer test in a
// constant expression.
constexpr std::size_t find_manifest(std::span<const ManifestData> manifests, std::string_view key) {
    for (std::size_t i = 0; i < manifests.size(); ++i)
        if (manifests[i].key == key) return i;
    return manifests.size();
}

struct Sink {
    ResolvedGrant* out;
    std::size_t capacity;
    Resolution result;

    constexpr void add(const ResolvedGrant& grant) {
        if (out && result.count < capacity) out[result.count] = grant;
        ++result.count;
    }
};

// 2. One local entry if the rule covers local pages, then one per remote
// pattern, in pattern order.
constexpr void grant_command(const CapabilityRule& rule, std::string_view module_key, std::string_view command,
                             Sink& sink) {
    const auto module = module_key.starts_with(k_core_prefix) ? module_key.substr(k_core_prefix.size()) : module_key;
    if (rule.local) sink.add({module, command, rule.windows, rule.webviews, {}});
    for (auto pattern : rule.remote_patterns) sink.add({module, command, rule.windows, rule.webviews, pattern});
}

// 1. A set becomes its members, in order; a bare member belongs to the
// module of the set that lists it. A permission grants what it allows.
constexpr void expand(std::span<const ManifestData> manifests, const CapabilityRule& rule,
                      std::string_view current_module, std::string_view reference, Sink& sink, int depth) {
    if (depth > k_max_depth) {
        sink.result.ok = false;
        return;
    }
    const auto colon = reference.rfind(':');
    const auto module_key = colon == std::string_view::npos ? current_module : reference.substr(0, colon);
    const auto identifier = colon == std::string_view::npos ? reference : reference.substr(colon + 1);
    const auto found = find_manifest(manifests, module_key);
    if (found == manifests.size()) {
        sink.result.ok = false;
        return;
    }
    const auto* manifest = &manifests[found];

    if (identifier == "default") {
        if (manifest->default_set.empty()) sink.result.ok = false;
        for (auto member : manifest->default_set) expand(manifests, rule, module_key, member, sink, depth + 1);
        return;
    }
    for (const auto& permission : manifest->permissions) {
        if (permission.identifier != identifier) continue;
        for (auto command : permission.allowed) grant_command(rule, module_key, command, sink);
        return;
    }
    for (auto command : manifest->commands) {
        if (is_rule_name(identifier, "allow-", command)) return grant_command(rule, module_key, command, sink);
        // A deny permission grants nothing.
        if (is_rule_name(identifier, "deny-", command)) return;
    }
    sink.result.ok = false;
}

// Byte order of the whole name, "plugin:" + module + "|" + command; every name
// shares the prefix.
constexpr bool name_less(const ResolvedGrant& a, const ResolvedGrant& b) {
    auto at = [](const ResolvedGrant& g, std::size_t i) -> int {
        if (i < g.module.size()) return static_cast<unsigned char>(g.module[i]);
        if (i == g.module.size()) return '|';
        return static_cast<unsigned char>(g.command[i - g.module.size() - 1]);
    };
    const auto size_a = a.module.size() + 1 + a.command.size();
    const auto size_b = b.module.size() + 1 + b.command.size();
    for (std::size_t i = 0; i < size_a && i < size_b; ++i)
        if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
    return size_a < size_b;
}

}  // namespace resolution_detail

// Resolves `rules` in order against `manifests`, writing up to `capacity`
// entries into `out` (which may be null to count them), in resolution order.
constexpr Resolution resolve_rules(std::span<const CapabilityRule> rules, std::span<const ManifestData> manifests,
                                   ResolvedGrant* out, std::size_t capacity) {
    resolution_detail::Sink sink{out, capacity, {}};
    for (const auto& rule : rules)
        for (auto reference : rule.permissions) resolution_detail::expand(manifests, rule, {}, reference, sink, 0);
    return sink.result;
}

// Sorts entries by name, keeping the resolution order of entries that share
// a name.
template <std::size_t N>
constexpr void sort_by_name(std::array<ResolvedGrant, N>& entries) {
    for (std::size_t i = 1; i < N; ++i) {
        auto moving = entries[i];
        auto j = i;
        for (; j > 0 && resolution_detail::name_less(moving, entries[j - 1]); --j) entries[j] = entries[j - 1];
        entries[j] = moving;
    }
}

template <std::size_t N>
constexpr std::size_t count_names(const std::array<ResolvedGrant, N>& sorted) {
    std::size_t names = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (i == 0 || resolution_detail::name_less(sorted[i - 1], sorted[i])) ++names;
    return names;
}

inline constexpr Resolution k_resolution = resolve_rules(k_capability_rules, k_manifests, nullptr, 0);
static_assert(k_resolution.ok, "a capability rule names a permission that no manifest holds");

// The grant table's entries: by name in byte order, and in resolution order
// within a name.
inline constexpr auto k_resolved_grants = [] {
    std::array<ResolvedGrant, k_resolution.count> entries{};
    resolve_rules(k_capability_rules, k_manifests, entries.data(), entries.size());
    sort_by_name(entries);
    return entries;
}();

static_assert(k_resolved_grants.size() == 94, "the grant table holds 94 entries");
static_assert(count_names(k_resolved_grants) == 93, "the grant table holds 93 command names");

}  // namespace mirodel
