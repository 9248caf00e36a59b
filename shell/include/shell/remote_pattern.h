#pragma once

// The grant table's remote-page patterns: how a grant's pattern string is
// compiled and how a page is tested against it. This is the grant table's
// policy on top of the URL Pattern library, not part of the library.

#include <string_view>

#include "shell/result.h"
#include "shell/url.h"
#include "shell/url_pattern.h"

namespace shell {

// A constructor string adjusted before compiling: a missing or empty search
// and hash become "*", a missing, empty or "/" pathname becomes "*", and a host
// without a port keeps the empty port that the constructor string gives it.
// A string that names no protocol is an error.
Result<url_pattern::UrlPattern> compile_remote_pattern(std::string_view constructor_string);

// Tests a page's parsed address against a remote pattern. A test that ends in
// an error (an input too long or too complex for a component's matcher)
// counts as no match.
bool remote_pattern_matches(const url_pattern::UrlPattern& pattern, const url::Url& page);

}  // namespace shell
