#pragma once

// Reads a regular expression written for the script engine's unicode-sets
// mode (the mode pattern components are compiled in) and rewrites it in the
// small form RegexpMatcher reads, with the same meaning on the ASCII strings
// that URL components are after canonicalisation: literals as letters, digits
// or \xHH, backreferences by number, and every class evaluated (nested
// classes, set subtraction and intersection and string literals included)
// into the ASCII code points it matches, or an alternation of its strings,
// longest first, and that class.
//
// What the matcher cannot match is an error here rather than a silently
// different match: property escapes, inline flag modifiers and repeat counts
// above 100000. Syntax that unicode-sets mode rejects (lone braces and
// brackets, unknown escapes, quantified lookarounds, unescaped class syntax
// characters, counts out of order, backreferences to missing groups) is an
// error too, as it is for the script engine.

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::url_pattern {

Result<std::string> translate_regexp(std::string_view source, bool ignore_case);

}  // namespace shell::url_pattern
