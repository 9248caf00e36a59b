/*
 * Builds the result in two passes over a copy of the start values. First the base URL, if given,
 * fills components the dictionary leaves out. Then each given component overwrites its field, kept
 * as pattern text or canonicalized depending on the type. Protocol is settled before port and
 * pathname, whose canonical form depends on it. The first failure ends the whole call, so no
 * partly processed result is returned.
 */
#include "init_processing.h"

#include <string>

#include "canonicalize.h"
#include "parts.h"
#include "shell/url.h"

namespace shell::url_pattern {

namespace {

// Pattern results are parsed as patterns later, so text taken from a URL is escaped to stand for
// itself and not act as syntax.
std::string process_base_url_string(std::string_view input, InitType type) {
    if (type != InitType::Pattern) return std::string(input);
    return escape_pattern_string(input);
}

// In a pattern, an escaped slash or a group opening with a slash also starts an absolute path. An
// empty pathname counts as relative, so with a base path of "/a/b" it resolves to "/a/".
bool is_absolute_pathname(std::string_view input, InitType type) {
    if (input.empty()) return false;
    if (input[0] == '/') return true;
    if (type == InitType::Url) return false;
    if (input.size() < 2) return false;
    if (input[0] == '\\' && input[1] == '/') return true;
    if (input[0] == '{' && input[1] == '/') return true;
    return false;
}

std::string_view without_prefix(std::string_view text, char prefix) {
    if (!text.empty() && text.front() == prefix) text.remove_prefix(1);
    return text;
}

// One trailing colon is dropped for both types, so "https:" and "https" give the same protocol.
Result<std::string> process_protocol_for_init(std::string_view value, InitType type) {
    if (!value.empty() && value.back() == ':') value.remove_suffix(1);
    if (type == InitType::Pattern) return std::string(value);
    return canonicalize_protocol(value);
}

// A missing protocol arrives here as the empty string and is treated like a special scheme, so the
// pathname gets the ordinary path canonicalization and not the opaque one.
Result<std::string> process_pathname_for_init(std::string_view value, std::string_view protocol, InitType type) {
    if (type == InitType::Pattern) return std::string(value);
    if (protocol.empty() || url::is_special_scheme(protocol)) return canonicalize_pathname(value);
    return canonicalize_opaque_pathname(value);
}

}  // namespace

Result<PatternInit> process_init(const PatternInit& init, InitType type, const PatternInit& start) {
    PatternInit result = start;
    // The base URL is used up here; the result never carries one, even if the start values did.
    result.base_url.reset();
    std::optional<url::Url> base;
    // 1. Components the dictionary leaves out come from its base URL, up to the
    // first one it does give.
    if (init.base_url) {
        auto parsed = url::parse(*init.base_url);
        if (!parsed) return fail(ErrorCode::InvalidInput, "invalid base URL \"" + *init.base_url + "\"");
        base = std::move(*parsed);
        const bool has_protocol = init.protocol.has_value();
        const bool has_hostname = init.hostname.has_value();
        const bool has_port = init.port.has_value();
        if (!has_protocol) result.protocol = process_base_url_string(base->scheme(), type);
        if (type != InitType::Pattern && !has_protocol && !has_hostname && !has_port && !init.username) {
            result.username = process_base_url_string(base->username(), type);
        }
        if (type != InitType::Pattern && !has_protocol && !has_hostname && !has_port && !init.username &&
            !init.password) {
            result.password = process_base_url_string(base->password(), type);
        }
        if (!has_protocol && !has_hostname) result.hostname = process_base_url_string(base->hostname(), type);
        // The port skips the escaping step because a parsed URL's port is only digits or empty.
        if (!has_protocol && !has_hostname && !has_port) result.port = std::string(base->port());
        if (!has_protocol && !has_hostname && !has_port && !init.pathname) {
            result.pathname = process_base_url_string(base->pathname(), type);
        }
        if (!has_protocol && !has_hostname && !has_port && !init.pathname && !init.search) {
            result.search = process_base_url_string(without_prefix(base->search(), '?'), type);
        }
        if (!has_protocol && !has_hostname && !has_port && !init.pathname && !init.search && !init.hash) {
            result.hash = process_base_url_string(without_prefix(base->hash(), '#'), type);
        }
    }
    // 2. Each given component, processed on its own.
    auto apply = [](std::optional<std::string>& field, Result<std::string> value) -> Result<void> {
        if (!value) return fail(value.error());
        field = std::move(*value);
        return {};
    };
    if (init.protocol) {
        if (auto r = apply(result.protocol, process_protocol_for_init(*init.protocol, type)); !r) return fail(r.error());
    }
    if (init.username) {
        auto value = type == InitType::Pattern ? Result<std::string>(*init.username) : canonicalize_username(*init.username);
        if (auto r = apply(result.username, std::move(value)); !r) return fail(r.error());
    }
    if (init.password) {
        auto value = type == InitType::Pattern ? Result<std::string>(*init.password) : canonicalize_password(*init.password);
        if (auto r = apply(result.password, std::move(value)); !r) return fail(r.error());
    }
    if (init.hostname) {
        auto value = type == InitType::Pattern ? Result<std::string>(*init.hostname) : canonicalize_hostname(*init.hostname);
        if (auto r = apply(result.hostname, std::move(value)); !r) return fail(r.error());
    }
    // Read only after the protocol step, so it holds the given, inherited or start value, in that
    // order of preference. For patterns it may be pattern text, but then neither the port nor the
    // pathname branch looks at it.
    const std::string protocol = result.protocol.value_or("");
    if (init.port) {
        auto value = type == InitType::Pattern ? Result<std::string>(*init.port) : canonicalize_port(*init.port, protocol);
        if (auto r = apply(result.port, std::move(value)); !r) return fail(r.error());
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // 3. A relative pathname is resolved against the base URL's directory.
        if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            // Everything up to and including the last slash of the base path is kept: "/a/b" with
            // pathname "c" gives "/a/c". For patterns only the base part is escaped; the given
            // pathname keeps its pattern syntax.
            const std::string base_path = process_base_url_string(base->pathname(), type);
            const std::size_t slash = base_path.rfind('/');
            if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
        }
        if (auto r = apply(result.pathname, process_pathname_for_init(pathname, protocol, type)); !r) {
            return fail(r.error());
        }
    }
    if (init.search) {
        const std::string_view stripped = without_prefix(*init.search, '?');
        auto value = type == InitType::Pattern ? Result<std::string>(std::string(stripped)) : canonicalize_search(stripped);
        if (auto r = apply(result.search, std::move(value)); !r) return fail(r.error());
    }
    if (init.hash) {
        const std::string_view stripped = without_prefix(*init.hash, '#');
        auto value = type == InitType::Pattern ? Result<std::string>(std::string(stripped)) : canonicalize_hash(stripped);
        if (auto r = apply(result.hash, std::move(value)); !r) return fail(r.error());
    }
    return result;
}

}  // namespace shell::url_pattern
