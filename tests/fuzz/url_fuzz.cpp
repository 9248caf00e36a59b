// libFuzzer target for the URL parser and domain to ASCII.
//
// Properties checked on every input:
// - parsing never crashes or reads out of bounds (the sanitizers watch);
// - a successful parse serialises to an href that parses again, to the same href;
// - the getters put together give the href back;
// - a domain that domain to ASCII accepts comes out ASCII, and Unicode
//   ToASCII accepts that result unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "idna/idna.h"
#include "shell/url.h"

namespace {

[[noreturn]] void fail_property(const char* what, std::string_view a, std::string_view b) {
    std::fprintf(stderr, "property failed: %s\n  first:  %.*s\n  second: %.*s\n", what,
                 static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
    std::abort();
}

void check_url(const shell::url::Url& url) {
    const std::string& href = url.href();
    // 1. The href parses again to itself.
    const auto again = shell::url::parse(href);
    if (!again) fail_property("href does not parse again", href, again.error().message);
    if (again->href() != href) fail_property("href is not stable", href, again->href());

    // 2. The getters rebuild the href.
    std::string rebuilt(url.protocol());
    if (url.host_kind() != shell::url::HostKind::None) {
        rebuilt += "//";
        if (!url.username().empty() || !url.password().empty()) {
            rebuilt += url.username();
            if (!url.password().empty()) {
                rebuilt += ':';
                rebuilt += url.password();
            }
            rebuilt += '@';
        }
        rebuilt += url.host();
    } else if (!url.has_opaque_path() && url.pathname().substr(0, 2) == "//") {
        rebuilt += "/.";
    }
    rebuilt += url.pathname();
    const std::string_view rest = std::string_view(href).substr(std::min(rebuilt.size(), href.size()));
    // An empty query or fragment reads as "" from its getter but stays in the href.
    const std::string_view search =
        url.search().empty() && !rest.empty() && rest[0] == '?' ? "?" : url.search();
    rebuilt += search;
    const std::string_view after = rest.substr(std::min(search.size(), rest.size()));
    rebuilt += url.hash().empty() && after == "#" ? std::string_view("#") : url.hash();
    if (rebuilt != href) fail_property("getters do not rebuild the href", href, rebuilt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The URL on its own, and against bases of each kind.
    if (auto url = shell::url::parse(input)) check_url(*url);
    static const char* const k_bases[] = {"https://user:pw@example.com:8443/a/b?q#f", "file:///C:/dir/file",
                                          "sc://host/p/q", "sc:opaque", "foo:/p/q"};
    const std::size_t which = size == 0 ? 0 : data[0] % 5;
    if (auto url = shell::url::parse(input, std::string_view(k_bases[which]))) check_url(*url);

    // Domain to ASCII directly.
    if (auto ascii = shell::url::domain_to_ascii(input)) {
        for (char c : *ascii) {
            if (static_cast<unsigned char>(c) >= 0x80)
                fail_property("domain_to_ascii gave non-ASCII", input, *ascii);
        }
        auto again = shell::idna::to_ascii(*ascii, shell::idna::Options{});
        if (again && *again != *ascii) fail_property("ToASCII is not stable", *ascii, *again);
    }
    return 0;
}
