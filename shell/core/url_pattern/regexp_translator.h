#pragma once

// Reads a regular expression written for the script engine's unicode-sets
// mode (the mode pattern components are compiled in) and rewrites it for
// std::regex's ECMAScript grammar, with the same meaning on the ASCII strings
// that URL components are after canonicalisation.
//
// What std::regex cannot express is an error here rather than a silently
// different match: lookbehind, backreferences (std::regex fails where the
// script engine matches an unset group as empty), set operations and nested
// classes, string literals in classes, property escapes, and inline flag
// modifiers. Syntax that unicode-sets mode rejects (lone braces and brackets,
// unknown escapes, quantified lookaheads, unescaped class syntax characters,
// counts out of order) is an error too, as it is for the script engine.

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::url_pattern {

Result<std::string> translate_regexp(std::string_view source, bool ignore_case);

}  // namespace shell::url_pattern
