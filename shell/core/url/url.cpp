// The URL API getters, the origin, and the component helpers of url.h.

#include "percent_encode.h"
#include "url_internal.h"

namespace shell::url {

using namespace detail;

// Answers questions about a parsed URL from m_href and the offsets stored beside it. Most getters
// cut a view out of that string and copy nothing, so a view must not outlive the Url or a change
// to m_href. origin() instead builds a new string from those views, and parses again for a "blob"
// URL. The free functions at the end turn an EncodeSet or a scheme name into a call on the detail
// helpers.
bool Url::is_special() const {
    return detail::is_special(static_cast<SchemeType>(m_scheme_type));
}

std::string_view Url::protocol() const {
    return std::string_view(m_href).substr(0, m_scheme_end + 1);
}

std::string_view Url::username() const {
    return std::string_view(m_href).substr(m_username_start, m_username_end - m_username_start);
}

// Equal offsets read as an empty password. The start must not pass the end, or the length no
// longer describes a range.
std::string_view Url::password() const {
    return std::string_view(m_href).substr(m_password_start, m_password_end - m_password_start);
}

std::string_view Url::host() const {
    if (m_host_kind == HostKind::None) return {};
    // The host and the port are contiguous, and the path follows.
    return std::string_view(m_href).substr(m_host_start, m_pathname_start - m_host_start);
}

std::string_view Url::port() const {
    if (!m_port) return {};
    return std::string_view(m_href).substr(m_host_end + 1, m_pathname_start - m_host_end - 1);
}

std::string_view Url::pathname() const {
    // The query comes before the fragment, so its start is tried first; with neither, the path
    // runs to the end of m_href.
    const std::uint32_t end =
        m_search_start != k_none ? m_search_start : (m_hash_start != k_none ? m_hash_start : m_href.size());
    return std::string_view(m_href).substr(m_pathname_start, end - m_pathname_start);
}

std::string_view Url::search() const {
    if (m_search_start == k_none) return {};
    const std::uint32_t end =
        m_hash_start != k_none ? m_hash_start : static_cast<std::uint32_t>(m_href.size());
    // An empty query reads as "".
    if (end - m_search_start == 1) return {};
    return std::string_view(m_href).substr(m_search_start, end - m_search_start);
}

std::string_view Url::hash() const {
    // A lone "#" reads as "", just like no fragment, although m_href still holds it.
    if (m_hash_start == k_none || m_hash_start + 1 == m_href.size()) return {};
    return std::string_view(m_href).substr(m_hash_start);
}

std::string Url::origin() const {
    switch (static_cast<SchemeType>(m_scheme_type)) {
        case SchemeType::Http:
        case SchemeType::Https:
        case SchemeType::Ws:
        case SchemeType::Wss:
        case SchemeType::Ftp: {
            // A tuple origin: scheme, host and port.
            std::string out;
            out.reserve(m_scheme_end + 3 + host().size());
            out.append(scheme());
            out.append("://");
            out.append(host());
            return out;
        }
        case SchemeType::Other:
            // A "blob" URL has the origin of the URL in its path, for http, https and file.
            if (scheme() == "blob") {
                auto inner = parse(pathname());
                if (inner) {
                    const auto t = static_cast<SchemeType>(inner->m_scheme_type);
                    // These three types never come back to this branch, so the recursion stops
                    // after one level. A path that holds another "blob" URL, or a ws or ftp one,
                    // gives "null".
                    if (t == SchemeType::Http || t == SchemeType::Https || t == SchemeType::File) {
                        return inner->origin();
                    }
                }
            }
            return "null";
        case SchemeType::File:
            // NOTE: the origin of a file URL is left to us; it is opaque.
            return "null";
    }
    return "null";
}

// Turns the run-time set into a template argument, so each set gets its own scan loop. The result
// is appended to out, which input must not point into. Only Component encodes "%": "a b%20"
// becomes "a%20b%20" with Path but "a%20b%2520" with Component.
void percent_encode(std::string_view input, EncodeSet set, std::string& out) {
    switch (set) {
        case EncodeSet::C0Control:
            return append_encoded<C0ControlScanner>(out, input);
        case EncodeSet::Fragment:
            return append_encoded<FragmentScanner>(out, input);
        case EncodeSet::Query:
            return append_encoded<QueryScanner>(out, input);
        case EncodeSet::SpecialQuery:
            return append_encoded<SpecialQueryScanner>(out, input);
        case EncodeSet::Path:
            return append_encoded<PathScanner>(out, input);
        case EncodeSet::Userinfo:
            return append_encoded<UserinfoScanner>(out, input);
        case EncodeSet::Component:
            return append_encoded<ComponentScanner>(out, input);
    }
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    const auto port = default_port_of(scheme_type(scheme));
    // Zero stands for a scheme without a default port.
    if (port == 0) return std::nullopt;
    return port;
}

bool is_special_scheme(std::string_view scheme) {
    return detail::is_special(scheme_type(scheme));
}

}  // namespace shell::url
