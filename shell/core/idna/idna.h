#pragma once

// UTS #46 processing (Unicode IDNA Compatibility Processing): the mapping,
// NFC, the validity criteria with the bidi and joiner rules, and Punycode.

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::idna {

struct Options {
    bool check_hyphens = false;
    bool check_bidi = true;
    bool check_joiners = true;
    bool use_std3_ascii_rules = false;
    bool verify_dns_length = false;
};

// Unicode ToASCII on a UTF-8 domain name, with Transitional_Processing off
// (the only mode the URL parser uses). Any recorded error is a failure.
Result<std::string> to_ascii(std::string_view domain, const Options& options);

}  // namespace shell::idna
