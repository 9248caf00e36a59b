// The URL parser beyond the conformance data: invalid UTF-8, the component
// accessors that the URL API has no getter for, bases given as records, and
// the component helpers.

#include <gtest/gtest.h>

#include <string>

#include "shell/url.h"

namespace {

using shell::url::HostKind;

// Shared by two tests: Origins puts the expected origin in want instead of the href.
struct Case {
    const char* name;
    // A std::string rather than a C string, because one row carries an embedded NUL and gives its
    // length of 12 explicitly.
    std::string input;
    std::string want;  // the href, or "" for a failure
};

// In a path, query, fragment or opaque host the replacement is percent-encoded and parsing goes
// on; in a domain it makes the parse fail. A truncated sequence ends where it breaks, so E2 82
// before "z" gives one U+FFFD and the "z" survives, while C0 AF gives two.
TEST(UrlParser, InvalidUtf8BecomesReplacementCharacters) {
    // Each maximal invalid subpart is one U+FFFD (EF BF BD), percent-encoded.
    const Case cases[] = {
        {"lone continuation byte", "http://h/\x80", "http://h/%EF%BF%BD"},
        {"byte that never starts a sequence",
         "http://h/a\xFF"
         "b",
         "http://h/a%EF%BF%BDb"},
        {"truncated at the end", "http://h/\xE2\x82", "http://h/%EF%BF%BD"},
        {"truncated before ASCII", "http://h/\xE2\x82z", "http://h/%EF%BF%BDz"},
        {"overlong encoding", "http://h/\xC0\xAF", "http://h/%EF%BF%BD%EF%BF%BD"},
        {"surrogate", "http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"above U+10FFFF", "http://h/\xF4\x90\x80\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"in the query", "http://h/?\xFE", "http://h/?%EF%BF%BD"},
        {"in the fragment", "http://h/#\xFE", "http://h/#%EF%BF%BD"},
        {"in an opaque path", "sc:\xFE", "sc:%EF%BF%BD"},
        {"in an opaque host", "sc://\xFE/", "sc://%EF%BF%BD/"},
        {"valid sequences stay as they are", "http://h/\xE2\x80\xBD", "http://h/%E2%80%BD"},
        {"in a domain: U+FFFD is refused",
         "http://a\xFF"
         "b/",
         ""},
        {"percent-encoded, not UTF-8, in a domain", "http://a%FFb/", ""},
        {"embedded NUL", std::string("http://h/a\0b", 12), "http://h/a%00b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = shell::url::parse(c.input);
        // An empty want can stand for failure because a parsed URL has at least a scheme in its
        // href.
        if (c.want.empty()) {
            EXPECT_FALSE(url.has_value());
        } else {
            ASSERT_TRUE(url.has_value()) << url.error().message;
            EXPECT_EQ(url->href(), c.want);
        }
    }
}

TEST(UrlParser, AccessorsWithoutAnApiGetter) {
    struct Kind {
        const char* input;
        HostKind kind;
        bool special;
        bool opaque_path;
        // Empty both when no port is written and when it equals the scheme's default: 443
        // disappears for https, while 8443 stays. An explicit 0 is a real port, so it must not be
        // used to mean "none".
        std::optional<std::uint16_t> port;
    };
    const Kind kinds[] = {
        {"https://example.com:8443/", HostKind::Domain, true, false, 8443},
        {"https://example.com:443/", HostKind::Domain, true, false, std::nullopt},
        {"http://10.0.0.1/", HostKind::Ipv4, true, false, std::nullopt},
        {"http://[::1]:81/", HostKind::Ipv6, true, false, 81},
        {"sc://opaque.host:0/", HostKind::Opaque, false, false, 0},
        {"sc:///path", HostKind::Empty, false, false, std::nullopt},
        {"file:///etc", HostKind::Empty, true, false, std::nullopt},
        {"sc:/path", HostKind::None, false, false, std::nullopt},
        {"mailto:a@example.com", HostKind::None, false, true, std::nullopt},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.input);
        const auto url = shell::url::parse(k.input);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->host_kind(), k.kind);
        EXPECT_EQ(url->is_special(), k.special);
        EXPECT_EQ(url->has_opaque_path(), k.opaque_path);
        EXPECT_EQ(url->port_number(), k.port);
    }
}

TEST(UrlParser, BaseAsRecordOrString) {
    const auto base = shell::url::parse("https://booking.example.com/a/b?q#f");
    ASSERT_TRUE(base.has_value());
    // Passes a pointer to the parsed record, so base has to stay alive for the call.
    const auto from_record = shell::url::parse("../c", &*base);
    const auto from_string =
        shell::url::parse("../c", std::string_view("https://booking.example.com/a/b?q#f"));
    ASSERT_TRUE(from_record.has_value());
    ASSERT_TRUE(from_string.has_value());
    // The last segment of /a/b is dropped, which leaves /a/, and ".." then goes up to the root,
    // giving /c. The query and fragment of the base are not inherited.
    EXPECT_EQ(from_record->href(), "https://booking.example.com/c");
    // Compares the records themselves, so both forms of base must lead to the same URL, not just
    // to a similar href.
    EXPECT_EQ(*from_record, *from_string);

    // A base that does not parse fails the whole parse, even for an absolute input.
    EXPECT_FALSE(shell::url::parse("https://example.com/", std::string_view("not a url")).has_value());
    // A relative input without a base fails.
    EXPECT_FALSE(shell::url::parse("/path").has_value());
}

TEST(UrlParser, Origins) {
    const Case cases[] = {
        {"https with default port", "HTTPS://User:Pw@Booking.Example.COM:443/x?y#z",
         "https://booking.example.com"},
        {"http with other port", "http://h:8080/", "http://h:8080"},
        {"IPv6", "wss://[0::1]:9/", "wss://[::1]:9"},
        {"file is opaque", "file:///etc/hosts", "null"},
        {"other schemes are opaque", "sc://h/", "null"},
        {"blob with https inside", "blob:https://h:444/uuid", "https://h:444"},
        {"blob with data inside", "blob:data:text/plain,x", "null"},
        {"blob with nothing that parses", "blob:not a url", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = shell::url::parse(c.input);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->origin(), c.want);
    }
}

TEST(UrlParser, HostParserOnItsOwn) {
    using shell::url::OpaqueHost;
    // A failure turns into an empty string here, which matches none of the expected hosts, so it
    // shows up as an ordinary mismatch.
    EXPECT_EQ(shell::url::parse_host("Booking.EXAMPLE.com").value_or(""), "booking.example.com");
    // 0x7f is 127 and fills the first byte; the last part, 1, fills the remaining three, which
    // gives 127.0.0.1.
    EXPECT_EQ(shell::url::parse_host("0x7f.1").value_or(""), "127.0.0.1");
    EXPECT_EQ(shell::url::parse_host("[0:0::1]").value_or(""), "[::1]");
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // \xBC escape.
    EXPECT_EQ(shell::url::parse_host("b\xC3\xBC"
                                     "cher.de")
                  .value_or(""),
              "xn--bcher-kva.de");
    // An opaque host keeps its case and its percent escapes, whereas a domain is lower-cased.
    EXPECT_EQ(shell::url::parse_host("A%20b", OpaqueHost::Yes).value_or(""), "A%20b");
    // Non-ASCII text in an opaque host is percent-encoded byte by byte; it does not go through
    // Punycode.
    EXPECT_EQ(shell::url::parse_host("\xC3\xA9", OpaqueHost::Yes).value_or(""), "%C3%A9");
    EXPECT_FALSE(shell::url::parse_host("a b", OpaqueHost::Yes).has_value());
    EXPECT_FALSE(shell::url::parse_host("").has_value());
    EXPECT_FALSE(shell::url::parse_host("[::1").has_value());
    // The numeric last part makes this an IPv4 address, and 256 does not fit in one byte. The
    // parser must fail here and not fall back to a domain name.
    EXPECT_FALSE(shell::url::parse_host("1.2.3.256").has_value());
}

TEST(UrlParser, EveryParseFailureIsInvalidInput) {
    // Failures of the host parser and of IDNA below it reach the caller with their code.
    const char* invalid[] = {
        "/path",                              // relative, no base
        "https://",                           // missing host
        "https://a b/",                       // forbidden code point
        "https://[::1/",                      // unclosed IPv6 address
        "https://1.2.3.256/",                 // IPv4 out of range
        "https://example.com:99999/",         // port out of range
        "https://\xEF\xBF\xBD.test/",         // IDNA: a disallowed code point
        "https://\xE2\x80\x8D.test/",         // IDNA: a joiner out of context
        "https://\xF0\x9F\x98\x80%80.test/",  // not UTF-8 after percent-decoding
    };
    for (const char* input : invalid) {
        SCOPED_TRACE(input);
        auto url = shell::url::parse(input);
        ASSERT_FALSE(url.has_value());
        EXPECT_EQ(url.error().code, shell::ErrorCode::InvalidInput) << url.error().message;
    }
    // The input would parse on its own, so the error code checked here has to come from the base.
    auto with_bad_base = shell::url::parse("https://example.com/", std::string_view("not a url"));
    ASSERT_FALSE(with_bad_base.has_value());
    EXPECT_EQ(with_bad_base.error().code, shell::ErrorCode::InvalidInput);
}

TEST(UrlParser, PercentEncodeSets) {
    using shell::url::EncodeSet;
    // Holds the punctuation on which the sets differ, plus one two-byte character that every set
    // encodes. A character added to a set needs a place here to be covered.
    const std::string input = "a b\"#<>?`{}/:;=@[\\]^|$%&+,'!~\xC3\xA9";
    struct Set {
        EncodeSet set;
        const char* want;
    };
    // The sets are not a simple chain: Fragment encodes the backtick but not "#", and Query does
    // the opposite. SpecialQuery adds the apostrophe to Query. Only Component encodes "%", so the
    // others leave existing escapes alone, while Component would turn "%20" into "%2520".
    const Set sets[] = {
        {EncodeSet::C0Control, "a b\"#<>?`{}/:;=@[\\]^|$%&+,'!~%C3%A9"},
        {EncodeSet::Fragment, "a%20b%22#%3C%3E?%60{}/:;=@[\\]^|$%&+,'!~%C3%A9"},
        {EncodeSet::Query, "a%20b%22%23%3C%3E?`{}/:;=@[\\]^|$%&+,'!~%C3%A9"},
        {EncodeSet::SpecialQuery, "a%20b%22%23%3C%3E?`{}/:;=@[\\]^|$%&+,%27!~%C3%A9"},
        {EncodeSet::Path, "a%20b%22%23%3C%3E%3F%60%7B%7D/:;=@[\\]%5E|$%&+,'!~%C3%A9"},
        {EncodeSet::Userinfo, "a%20b%22%23%3C%3E%3F%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%5E%7C$%&+,'!~%C3%A9"},
        {EncodeSet::Component,
         "a%20b%22%23%3C%3E%3F%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%5E%7C%24%25%26%2B%2C'!~%C3%A9"},
    };
    for (const auto& s : sets) {
        SCOPED_TRACE(s.want);
        // A fresh string for each set keeps the output of one row out of the next.
        std::string out;
        shell::url::percent_encode(input, s.set, out);
        EXPECT_EQ(out, s.want);
    }
}

TEST(UrlParser, SpecialSchemes) {
    EXPECT_EQ(shell::url::default_port("https"), std::optional<std::uint16_t>(443));
    EXPECT_EQ(shell::url::default_port("ws"), std::optional<std::uint16_t>(80));
    EXPECT_EQ(shell::url::default_port("ftp"), std::optional<std::uint16_t>(21));
    // A missing default port does not mean that a scheme is not special: file has none and is
    // special all the same, as the check below shows.
    EXPECT_EQ(shell::url::default_port("file"), std::nullopt);
    EXPECT_EQ(shell::url::default_port("sc"), std::nullopt);
    EXPECT_TRUE(shell::url::is_special_scheme("file"));
    EXPECT_FALSE(shell::url::is_special_scheme("HTTP"));  // schemes are compared lower-cased
}

}  // namespace
