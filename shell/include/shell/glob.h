#pragma once

// Whole-string, case-sensitive glob matching for window and web-view labels:
// `*`, `?`, `[...]`, `[!...]` and backslash escapes.

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

class Glob {
public:
    // Fails for a malformed pattern (an unclosed bracket, a trailing backslash).
    static Result<Glob> compile(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& source() const { return m_source; }

private:
    std::string m_source;
};

}  // namespace shell
