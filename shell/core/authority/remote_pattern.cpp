#include "shell/remote_pattern.h"

#include <string>

namespace shell {

Result<url_pattern::UrlPattern> compile_remote_pattern(std::string_view constructor_string) {
    SHELL_TRY_ASSIGN(url_pattern::PatternInit init,
                     url_pattern::split_constructor_string(constructor_string));
    if (!init.protocol) {
        return fail(ErrorCode::InvalidInput,
                    "remote pattern \"" + std::string(constructor_string) + "\" names no protocol");
    }
    // A missing or empty search or hash, and a missing, empty or "/" pathname,
    // match anything. (A host without a port already has the empty port.)
    if (!init.search || init.search->empty()) init.search = "*";
    if (!init.hash || init.hash->empty()) init.hash = "*";
    if (!init.pathname || init.pathname->empty() || *init.pathname == "/") init.pathname = "*";
    return url_pattern::UrlPattern::create(init);
}

bool remote_pattern_matches(const url_pattern::UrlPattern& pattern, const url::Url& page) {
    return pattern.test(page).value_or(false);
}

}  // namespace shell
