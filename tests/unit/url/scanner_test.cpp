// The byte scanners of the parser find exactly the bytes of their sets, in
// the sixteen-byte loop and in the tail, and never past the end.

#include <gtest/gtest.h>

#include <string>

#include "url/percent_encode.h"

namespace {

using namespace shell::url::detail;

template <class Scanner>
void expect_scanner_matches(const ByteSet& want, const char* name) {
    SCOPED_TRACE(name);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const bool in = want[static_cast<std::size_t>(b)];
        EXPECT_EQ(Scanner::in_set(static_cast<unsigned char>(b)), in);
        // A byte at 3 lands in the tail of a short buffer; one at 21 in the
        // second block of a long one.
        for (std::size_t size : {std::size_t{5}, std::size_t{40}}) {
            for (std::size_t at : {std::size_t{3}, std::size_t{21}}) {
                if (at >= size) continue;
                std::string buffer(size, 'a');
                buffer[at] = static_cast<char>(b);
                const char* found = Scanner::find(buffer.data(), buffer.data() + buffer.size());
                EXPECT_EQ(static_cast<std::size_t>(found - buffer.data()), in ? at : size);
            }
        }
    }
}

ByteSet with(ByteSet set, std::string_view extra) {
    for (char c : extra) set[static_cast<unsigned char>(c)] = true;
    return set;
}

TEST(Scanner, MatchesTheEncodeSets) {
    expect_scanner_matches<C0ControlScanner>(k_c0_control_set, "C0 control");
    expect_scanner_matches<FragmentScanner>(k_fragment_set, "fragment");
    expect_scanner_matches<QueryScanner>(k_query_set, "query");
    expect_scanner_matches<SpecialQueryScanner>(k_special_query_set, "special query");
    expect_scanner_matches<PathScanner>(k_path_set, "path");
    expect_scanner_matches<UserinfoScanner>(k_userinfo_set, "userinfo");
    expect_scanner_matches<ComponentScanner>(k_component_set, "component");
}

TEST(Scanner, MatchesTheParserStops) {
    expect_scanner_matches<AuthorityStops>(with(ByteSet{}, "@/?#\\"), "authority");
    expect_scanner_matches<HostStops>(with(ByteSet{}, ":/?#\\[]"), "host");
    expect_scanner_matches<PathStops>(with(k_path_set, "/\\"), "path");
    expect_scanner_matches<OpaquePathStops>(with(k_c0_control_set, "?# "), "opaque path");
}

TEST(Scanner, EncodesRunsAndStopsAtTheEnd) {
    std::string out;
    append_encoded<PathScanner>(out, "abcdefghijklmnop q\xC3\xA9{}/");
    EXPECT_EQ(out, "abcdefghijklmnop%20q%C3%A9%7B%7D/");
    out.clear();
    append_encoded<PathScanner>(out, "");
    EXPECT_EQ(out, "");
}

}  // namespace
