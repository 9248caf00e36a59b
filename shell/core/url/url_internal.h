#pragma once

// Declarations shared by the files of the URL parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/text.h"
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

using text::is_valid_utf8;
using text::to_scalar_value_string;

}  // namespace shell::url::detail
