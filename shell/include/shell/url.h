#pragma once

// WHATWG URL: the basic URL parser, its serialisers and the URL API getters.
// Inputs are UTF-8 byte strings. A failed parse is an error value; the parser
// never throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell::url {

enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque, Empty };

class Url {
public:
    // The whole serialisation (the href getter).
    const std::string& href() const { return m_href; }
    // The ASCII serialisation of the origin; "null" for an opaque origin.
    std::string origin() const;

    // The scheme without ":", already lower case.
    std::string_view scheme() const { return std::string_view(m_href).substr(0, m_scheme_end); }
    bool is_special() const;

    // The URL API getters, with the API's spelling of each component.
    std::string_view protocol() const;  // scheme + ":"
    std::string_view username() const;
    std::string_view password() const;
    std::string_view host() const;      // hostname plus ":" port when a port is set
    // The serialised host, IPv6 in brackets.
    std::string_view hostname() const {
        return std::string_view(m_href).substr(m_host_start, m_host_end - m_host_start);
    }
    std::string_view port() const;      // empty when the port is null
    std::string_view pathname() const;
    std::string_view search() const;  // "" or "?" + query
    std::string_view hash() const;    // "" or "#" + fragment

    HostKind host_kind() const { return m_host_kind; }
    std::optional<std::uint16_t> port_number() const { return m_port; }
    bool has_opaque_path() const { return m_opaque_path; }

    friend bool operator==(const Url& a, const Url& b) { return a.m_href == b.m_href; }

private:
    friend class Parser;
    static constexpr std::uint32_t k_none = 0xFFFFFFFFu;

    // The serialisation and the offsets of each component inside it. Every
    // range is [start, end); a component that is absent has an empty range.
    std::string m_href;
    std::uint32_t m_scheme_end = 0;  // index of ':'
    std::uint32_t m_username_start = 0;
    std::uint32_t m_username_end = 0;
    std::uint32_t m_password_start = 0;
    std::uint32_t m_password_end = 0;
    std::uint32_t m_host_start = 0;  // after "//" and any credentials
    std::uint32_t m_host_end = 0;
    std::uint32_t m_pathname_start = 0;     // after the port, or after "/." for a path that needs it
    std::uint32_t m_search_start = k_none;  // index of '?' when the query is not null
    std::uint32_t m_hash_start = k_none;    // index of '#' when the fragment is not null
    std::optional<std::uint16_t> m_port;
    HostKind m_host_kind = HostKind::None;
    std::uint8_t m_scheme_type = 0;  // detail::SchemeType
    bool m_opaque_path = false;
};

// The basic URL parser, with an optional base URL.
Result<Url> parse(std::string_view input, const Url* base = nullptr);
// Parses `base` first; a base that fails to parse fails the whole parse.
Result<Url> parse(std::string_view input, std::string_view base);

// The host parser's domain-to-ASCII step, UTS #46 as the URL Standard calls it.
// `domain` is UTF-8 (already percent-decoded); the result is the ASCII domain.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

// Component-level pieces of the parser, for code that canonicalises single
// components (URL Pattern).
enum class OpaqueHost { No, Yes };
// The host parser; the result is the serialised host (IPv6 in brackets).
Result<std::string> parse_host(std::string_view input, OpaqueHost opaque = OpaqueHost::No);

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };
// UTF-8 percent-encodes `input` with `set` and appends the result to `out`.
void percent_encode(std::string_view input, EncodeSet set, std::string& out);
// The default port of a special scheme, or nothing.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace shell::url
