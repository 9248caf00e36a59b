#pragma once

// The constructor-string parser: splits a pattern string such as
// "https://example.com/:id" into the pattern of each component.

#include <string_view>

#include "shell/result.h"
#include "shell/url_pattern.h"

namespace shell::url_pattern {

// `input` must be valid UTF-8. Fails only where compiling the protocol
// (needed to tell whether it is a special scheme) fails.
Result<PatternInit> parse_constructor_string(std::string_view input);

}  // namespace shell::url_pattern
