// Fuzz target for the URL pattern compiler and matcher.
//
// Input: one flags byte, then the pattern text, a newline, and a URL.
// Checks, besides the sanitizers:
//  - compiling and matching never fail other than with an error value;
//  - test and exec agree;
//  - the part matcher and the regular expression matcher, given the same
//    generated regular expression, agree on whether an ASCII input matches
//    and on every group;
//  - compiling a pattern's own component strings again gives the same
//    component strings (normalisation is idempotent).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/remote_pattern.h"
#include "shell/text.h"
#include "shell/url.h"
#include "shell/url_pattern.h"
#include "url_pattern/canonicalize.h"
#include "url_pattern/component.h"
#include "url_pattern/regexp_matcher.h"
#include "url_pattern/regexp_translator.h"

namespace {

using namespace shell::url_pattern;
using shell::text::to_scalar_value_string;

[[noreturn]] void finding(const char* what, std::string_view pattern, std::string_view input) {
    std::fprintf(stderr, "%s\n  pattern: %.*s\n  input: %.*s\n", what, static_cast<int>(pattern.size()),
                 pattern.data(), static_cast<int>(input.size()), input.data());
    std::abort();
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return true;
}

// The matchers are compared where the part matcher finished within this many
// steps; the regular expression matcher gets more, as it counts finer steps.
constexpr std::size_t k_differential_steps = 2000;
constexpr std::size_t k_regexp_steps = 200000;

void check_matchers_agree(std::string_view pattern, std::string_view input, const CompileOptions& options,
                          EncodingCallback callback) {
    const std::string text = to_scalar_value_string(pattern);
    auto component = Component::compile(text, callback, options);
    if (!component || component->has_regexp_groups()) return;
    if (!is_ascii(input)) return;
    auto parts = parse_pattern_string(text, options, callback);
    if (!parts) finding("a compiled pattern does not parse again", pattern, input);
    auto direct = PartMatcher::build(*parts, options).exec(input, k_differential_steps);
    if (!direct) return;  // too much backtracking: an error value, allowed
    auto translated = translate_regexp(component->regular_expression(), options.ignore_case);
    if (!translated)
        finding("generated expression does not translate", pattern, component->regular_expression());
    auto matcher = RegexpMatcher::compile(*translated, options.ignore_case);
    if (!matcher) finding("translated expression does not compile", pattern, *translated);
    auto matched = matcher->exec(input, component->group_names().size(), k_regexp_steps);
    if (!matched) return;  // the matcher's own bounds
    if (matched->has_value() != direct->has_value())
        finding("part matcher and regular expression matcher disagree on a match", pattern, input);
    if (!matched->has_value()) return;
    if (**matched != **direct)
        finding("part matcher and regular expression matcher disagree on a group", pattern, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t newline = rest.find('\n');
    const std::string_view pattern_text = rest.substr(0, newline);
    const std::string_view input =
        newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    Options options;
    options.ignore_case = (flags & 1) != 0;

    // Component level: both matchers on the same pattern.
    CompileOptions path_options = k_pathname_options;
    path_options.ignore_case = options.ignore_case;
    check_matchers_agree(pattern_text, input, path_options, canonicalize_pathname);
    check_matchers_agree(pattern_text, input, k_hostname_options, canonicalize_hostname);
    CompileOptions plain = k_default_options;
    plain.ignore_case = options.ignore_case;
    check_matchers_agree(pattern_text, input, plain, canonicalize_search);

    // Whole patterns, compiled three ways.
    shell::Result<UrlPattern> pattern = shell::fail("none");
    switch ((flags >> 1) & 3) {
        case 0:
            pattern = UrlPattern::create(pattern_text, std::nullopt, options);
            break;
        case 1:
            pattern = shell::compile_remote_pattern(pattern_text);
            break;
        case 2:
            pattern =
                UrlPattern::create(pattern_text, std::string_view("https://base.test/dir/page?q#f"), options);
            break;
        default: {
            PatternInit init;
            init.pathname = std::string(pattern_text);
            init.hostname = std::string(pattern_text);
            pattern = UrlPattern::create(init, options);
            break;
        }
    }
    if (!pattern) return 0;
    // Every matcher bounds its backtracking, so any pattern meets any input.
    auto tested = pattern->test(input);
    auto executed = pattern->exec(input);
    if (tested.has_value() != executed.has_value())
        finding("test and exec disagree on an error", pattern_text, input);
    if (tested && *tested != executed->has_value()) finding("test and exec disagree", pattern_text, input);
    if (auto page = shell::url::parse(input)) {
        // The parsed URL, tested without a second parse, answers as its string does.
        auto by_url = pattern->test(*page);
        if (tested.has_value() != by_url.has_value() || (tested && *tested != *by_url)) {
            finding("a parsed URL and its string test differently", pattern_text, input);
        }
        (void)shell::remote_pattern_matches(*pattern, *page);
    }

    PatternInit url_init;
    url_init.pathname = std::string(input);
    url_init.hostname = std::string(input.substr(0, input.size() / 2));
    (void)pattern->test(url_init);

    // A copy behaves like the original.
    const UrlPattern copy = *pattern;
    auto copied = copy.test(input);
    if (copied.has_value() != tested.has_value() || (copied && *copied != *tested)) {
        finding("a copy matches differently", pattern_text, input);
    }

    // The component strings compile to themselves. A dictionary drops one
    // trailing ":" of the protocol and one leading "?" and "#" of the search
    // and hash, so those are added back first. Not checked for text with tabs
    // or newlines: canonicalisation removes them, a piece of fixed text can
    // become empty, and the pattern string written after an empty piece need
    // not read back the same (the algorithm writes "*" after any fixed text).
    if (pattern_text.find_first_of("\t\r") != std::string_view::npos) return 0;
    // Likewise where a group's fixed text canonicalised to nothing (a "#" or
    // "?" ends an opaque pathname, so "{#a}?" becomes "{}?"): the pattern
    // string keeps the empty group, and reading it back drops it.
    for (const std::string* component :
         {&pattern->protocol(), &pattern->username(), &pattern->password(), &pattern->hostname(),
          &pattern->port(), &pattern->pathname(), &pattern->search(), &pattern->hash()}) {
        if (component->find("{}") != std::string::npos) return 0;
    }
    const PatternInit again{pattern->protocol() + ":", pattern->username(),   pattern->password(),
                            pattern->hostname(),       pattern->port(),       pattern->pathname(),
                            "?" + pattern->search(),   "#" + pattern->hash(), std::nullopt};
    // Not every component string compiles on its own: an escaped "\[" starts
    // an IPv6 hostname, but its pattern string "[" is too short to.
    auto recompiled = UrlPattern::create(again, options);
    if (!recompiled) return 0;
    // A port written with trailing text ("80x") becomes its number ("80")
    // only after the default port was compared, so compiling again can drop
    // it as the default port.
    const auto default_port = shell::url::default_port(pattern->protocol());
    const bool port_became_default =
        recompiled->port().empty() && default_port && pattern->port() == std::to_string(*default_port);
    if (recompiled->protocol() != pattern->protocol() || recompiled->username() != pattern->username() ||
        recompiled->password() != pattern->password() || recompiled->hostname() != pattern->hostname() ||
        (recompiled->port() != pattern->port() && !port_became_default) ||
        recompiled->pathname() != pattern->pathname() || recompiled->search() != pattern->search() ||
        recompiled->hash() != pattern->hash()) {
        finding("a pattern's component strings change when compiled again", pattern_text, input);
    }
    return 0;
}
