#pragma once

// The encoding callbacks: each brings one piece of a component (a pattern's
// fixed text, or a whole component of a dictionary input) into the form the
// URL parser gives that component, or fails where the URL parser would.
// Inputs must be valid UTF-8.

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::url_pattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// Without a protocol no port is dropped as a scheme's default.
Result<std::string> canonicalize_port(std::string_view port_value,
                                      std::optional<std::string_view> protocol_value = std::nullopt);
// The callback form of canonicalize_port.
Result<std::string> canonicalize_port_callback(std::string_view port_value);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace shell::url_pattern
