#include "canonicalize.h"

#include <cstdint>

#include "shell/url.h"

namespace shell::url_pattern {

namespace {

// The URL parser drops tabs and newlines before anything else, with or
// without a state override.
std::string remove_tab_and_newline(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

bool is_c0_control_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

void append_percent_byte(std::string& out, unsigned char byte) {
    static constexpr char k_digits[] = "0123456789ABCDEF";
    out += '%';
    out += k_digits[byte >> 4];
    out += k_digits[byte & 0xF];
}

bool is_ascii_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
    if (value.empty()) return std::string();
    // Parse a whole URL with this scheme; the parser decides what a scheme may be.
    auto parsed = url::parse(std::string(value) + "://dummy.invalid/");
    if (!parsed) return fail(ErrorCode::InvalidInput, "invalid protocol \"" + std::string(value) + "\"");
    return std::string(parsed->scheme());
}

Result<std::string> canonicalize_username(std::string_view value) {
    if (value.empty()) return std::string();
    // Setting a username percent-encodes it whole, tabs and newlines included.
    std::string out;
    url::percent_encode(value, url::EncodeSet::Userinfo, out);
    return out;
}

Result<std::string> canonicalize_password(std::string_view value) {
    if (value.empty()) return std::string();
    std::string out;
    url::percent_encode(value, url::EncodeSet::Userinfo, out);
    return out;
}

Result<std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty()) return std::string();
    // The hostname state of the parser on an "https" URL, as a state override:
    // a port separator is an error, and "/", "?", "#" or "\" end the host.
    const std::string input = remove_tab_and_newline(value);
    std::string buffer;
    bool inside_brackets = false;
    for (char c : input) {
        if (c == ':' && !inside_brackets)
            return fail(ErrorCode::InvalidInput, "invalid hostname \"" + std::string(value) + "\": \":\"");
        if (c == '/' || c == '?' || c == '#' || c == '\\') break;
        if (c == '[') inside_brackets = true;
        if (c == ']') inside_brackets = false;
        buffer += c;
    }
    if (buffer.empty())
        return fail(ErrorCode::InvalidInput, "invalid hostname \"" + std::string(value) + "\": empty");
    auto host = url::parse_host(buffer, url::OpaqueHost::No);
    if (!host)
        return fail(ErrorCode::InvalidInput,
                    "invalid hostname \"" + std::string(value) + "\": " + host.error().message);
    return std::move(*host);
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (char c : value) {
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
            return fail(ErrorCode::InvalidInput, "invalid IPv6 hostname \"" + std::string(value) + "\"");
        }
        result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

Result<std::string> canonicalize_port(std::string_view port_value,
                                      std::optional<std::string_view> protocol_value) {
    if (port_value.empty()) return std::string();
    // The port state of the parser as a state override: leading digits are the
    // port, whatever follows them is ignored, and no digits at all is an error.
    const std::string input = remove_tab_and_newline(port_value);
    std::uint32_t port = 0;
    std::size_t digits = 0;
    while (digits < input.size() && input[digits] >= '0' && input[digits] <= '9') {
        port = port * 10 + static_cast<std::uint32_t>(input[digits] - '0');
        if (port > 65535)
            return fail(ErrorCode::InvalidInput,
                        "invalid port \"" + std::string(port_value) + "\": out of range");
        ++digits;
    }
    if (digits == 0) return fail(ErrorCode::InvalidInput, "invalid port \"" + std::string(port_value) + "\"");
    // Without a protocol the scheme is empty, so no port is a default one: the
    // fixed text "443" of a port pattern stays "443".
    const std::string_view scheme = protocol_value ? *protocol_value : std::string_view();
    if (url::default_port(scheme) == std::optional<std::uint16_t>(static_cast<std::uint16_t>(port))) {
        return std::string();
    }
    return std::to_string(port);
}

Result<std::string> canonicalize_port_callback(std::string_view port_value) {
    return canonicalize_port(port_value, std::nullopt);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // The path is parsed after an "https" host. A piece without a leading "/"
    // gets "/-" in front, so the parser neither adds a slash nor reads a
    // leading dot segment, and the two are cut off again afterwards.
    const bool leading_slash = value.front() == '/';
    std::string modified = leading_slash ? "" : "/-";
    modified += remove_tab_and_newline(value);
    // With a state override the path runs to the end of the input: "?" and "#"
    // are path characters (encoded), and spaces and controls at the end are
    // kept (encoded) instead of trimmed.
    std::string input = "https://dummy.invalid";
    for (char c : modified) {
        if (c == '?' || c == '#' || is_c0_control_or_space(c)) {
            append_percent_byte(input, static_cast<unsigned char>(c));
        } else {
            input += c;
        }
    }
    auto parsed = url::parse(input);
    if (!parsed) return fail(ErrorCode::InvalidInput, "invalid pathname \"" + std::string(value) + "\"");
    std::string result(parsed->pathname());
    if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
    return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // The opaque-path state: "?" and "#" end the path; a space right before
    // either is encoded, other spaces stay; the rest gets the C0 control set.
    const std::string input = remove_tab_and_newline(value);
    const std::size_t end = input.find_first_of("?#");
    const std::string_view path = std::string_view(input).substr(0, end);
    std::string result;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != ' ') continue;
        url::percent_encode(path.substr(start, i - start), url::EncodeSet::C0Control, result);
        if (i < path.size()) result += (i + 1 == path.size() && end != std::string::npos) ? "%20" : " ";
        start = i + 1;
    }
    return result;
}

Result<std::string> canonicalize_search(std::string_view value) {
    if (value.empty()) return std::string();
    // The query state of an "https" URL as a state override: "#" is query text.
    std::string out;
    url::percent_encode(remove_tab_and_newline(value), url::EncodeSet::SpecialQuery, out);
    return out;
}

Result<std::string> canonicalize_hash(std::string_view value) {
    if (value.empty()) return std::string();
    std::string out;
    url::percent_encode(remove_tab_and_newline(value), url::EncodeSet::Fragment, out);
    return out;
}

}  // namespace shell::url_pattern
