#pragma once

// Reads a regular expression written for the script engine's unicode-sets
// mode (the mode pattern components are compiled in) and rewrites it for
// std::regex's ECMAScript grammar, with the same meaning on the ASCII strings
// that URL components are after canonicalisation.
//
// Classes are evaluated here, nested classes, set subtraction and
// intersection and string literals included, into the ASCII code points
// (and strings) they match: std::regex sees a plain class, or an alternation
// of the strings, longest first, and that class.
//
// What std::regex cannot express is an error here rather than a silently
// different match: lookbehind, backreferences (std::regex fails where the
// script engine matches an unset group as empty), property escapes, inline
// flag modifiers, and named groups inside a repeat (the script engine clears
// their captures on each repetition, std::regex keeps them). Syntax that
// unicode-sets mode rejects (lone braces and brackets, unknown escapes,
// quantified lookaheads, unescaped class syntax characters, counts out of
// order) is an error too, as it is for the script engine.

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::url_pattern {

Result<std::string> translate_regexp(std::string_view source, bool ignore_case);

// Whether `source` (valid for translate_regexp) can match the empty string.
bool regexp_can_match_empty(std::string_view source);

}  // namespace shell::url_pattern
