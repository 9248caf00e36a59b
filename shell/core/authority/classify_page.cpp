#include <algorithm>
#include <string>
#include <string_view>

#include "shell/authority.h"

namespace shell {

namespace {

constexpr std::string_view k_localhost_suffix = ".localhost";

// The internal application address takes the https form for https pages and
// the http form for every other page.
std::string_view internal_scheme_for(const url::Url& page) {
    return page.scheme() == "https" ? std::string_view("https") : std::string_view("http");
}

bool is_custom_scheme_host(std::string_view host, const std::vector<std::string>& schemes) {
    if (!host.ends_with(k_localhost_suffix)) return false;
    auto name = host.substr(0, host.size() - k_localhost_suffix.size());
    return std::ranges::any_of(schemes, [&](const std::string& scheme) { return scheme == name; });
}

}  // namespace

PageLocality classify_page(const url::Url& page, const LocalOrigins& local) {
    const auto scheme = page.scheme();
    const auto host = page.hostname();

    // The rules below are alternatives, so they are tried with the commonest
    // first: the frontend's own pages.

    // 2. The frontend base address: scheme, host and port; user name, password,
    // path, query and fragment do not count. Without a frontend the internal
    // address stands in, which the first rule covers.
    if (local.frontend) {
        const auto& base = *local.frontend;
        if (page.port_number() == base.port_number() && host == base.hostname() && scheme == base.scheme() &&
            !base.has_opaque_path())
            return PageLocality::Local;
    }

    // 1. The internal application address: scheme and host.
    const auto internal_scheme = internal_scheme_for(page);
    if (scheme == internal_scheme && host == local.internal_host) return PageLocality::Local;

    // 3. A registered custom scheme's host under the internal address's scheme.
    if (scheme == internal_scheme && is_custom_scheme_host(host, local.custom_schemes)) return PageLocality::Local;

    return PageLocality::Remote;
}

}  // namespace shell
