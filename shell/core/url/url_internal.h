#pragma once

// Declarations shared by the files of the URL parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/url.h"

namespace shell::url::detail {

enum class SchemeType : std::uint8_t { Other, Http, Https, Ws, Wss, Ftp, File };

SchemeType scheme_type(std::string_view scheme);
constexpr bool is_special(SchemeType t) {
    return t != SchemeType::Other;
}
// 0 for a scheme without a default port.
std::uint16_t default_port_of(SchemeType t);

// The host parser. On success, appends the serialised host to `out` and
// returns its kind. `is_opaque` selects the opaque-host parser for hosts
// that are not bracketed.
Result<HostKind> parse_host_into(std::string_view input, bool is_opaque, std::string& out);

// Decodes UTF-8 the way the standard's decoder does: each maximal invalid
// subpart becomes U+FFFD. Appends code points to `out`.
void utf8_decode(std::string_view input, std::u32string& out);
// Appends the UTF-8 encoding of `cp` to `out`.
void utf8_append(std::string& out, char32_t cp);
// True if `input` is valid UTF-8.
bool utf8_valid(std::string_view input);
// Replaces each maximal invalid subpart of `input` with U+FFFD (EF BF BD).
void utf8_sanitize(std::string_view input, std::string& out);

}  // namespace shell::url::detail
