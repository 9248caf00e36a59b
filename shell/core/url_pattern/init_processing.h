#pragma once

// Processing of a pattern dictionary: fills components from its base URL and
// normalises each given component, either as pattern text (for compiling) or
// as a URL component (for matching).

#include "shell/result.h"
#include "shell/url_pattern.h"

namespace shell::url_pattern {

enum class InitType { Pattern, Url };

// `start` holds the values the result starts with (each may be absent).
Result<PatternInit> process_init(const PatternInit& init, InitType type, const PatternInit& start);

}  // namespace shell::url_pattern
