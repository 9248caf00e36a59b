#pragma once

// Punycode (RFC 3492), for one label without its "xn--" prefix.

#include <string>
#include <string_view>

namespace shell::idna {

// Decodes ASCII `input` into code points; false on invalid input or overflow.
bool punycode_decode(std::string_view input, std::u32string& out);
// Encodes `input` and appends the ASCII result to `out`; false on overflow.
bool punycode_encode(std::u32string_view input, std::string& out);

}  // namespace shell::idna
