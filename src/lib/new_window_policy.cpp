#include "lib/new_window_policy.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/opener.h"

namespace mirodel {

namespace {

// The schemes handed to the system, one per length in bytes: the row is picked
// by the scheme's length and then compared byte for byte. The parser has
// already lower-cased the scheme, so the compare is exact.
constexpr std::size_t k_shortest_scheme = 3;
constexpr std::array<std::string_view, 4> k_external_schemes = {"tel", "http", "https", "mailto"};

bool is_external_scheme(std::string_view scheme) {
    if (scheme.size() < k_shortest_scheme || scheme.size() >= k_shortest_scheme + k_external_schemes.size())
        return false;
    return scheme == k_external_schemes[scheme.size() - k_shortest_scheme];
}

// Start-up registers the opener before the main window exists; its absence is
// a start-up fault, not something to recover from here.
[[noreturn]] void fatal_missing_opener() {
    std::fputs("the URL opener service is not registered\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace

shell::NewWindowAnswer new_window_policy::operator()(shell::url::Url url, shell::NewWindowFeatures) const {
    if (is_external_scheme(url.scheme())) {
        const auto* opener = m_app.service<shell::UrlOpener>();
        if (opener == nullptr) fatal_missing_opener();
        // A failed hand-off is dropped: the user sees nothing and the answer stays refuse.
        (void)opener->open_url(std::string(url.href()), std::nullopt);
    }
    return shell::NewWindowAnswer::Refuse;
}

}  // namespace mirodel
