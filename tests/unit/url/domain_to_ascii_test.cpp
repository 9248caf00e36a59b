// Domain to ASCII beyond the toascii data: the strict mode, which the host
// parser never uses, and Punycode on its own.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "idna/punycode.h"
#include "shell/url.h"

namespace {

// One input with the expected answer of both modes. A row whose strict field is nullopt while the
// lenient one has text marks a rule that strict mode alone enforces.
struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> lenient;  // nullopt for a failure
    std::optional<std::string> strict;
};

TEST(DomainToAscii, LenientAndStrict) {
    const std::string label63(63, 'a'), label64(64, 'a');
    // Four labels: 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters.
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'a');
    // The extra letter makes the last label 62 characters, still under the limit of 63, so the
    // total length is all that strict mode can object to.
    const std::string name254 = name253 + "a";
    // The length limits are tested on both sides: 63 and 64 for a label, 253 and 254 for the name.
    // The root dot does not count, so 253 characters plus the dot still pass.
    const Case cases[] = {
        {"plain", "Example.COM", "example.com", "example.com"},
        {"underscore: lenient only (STD3 rules)", "a_b.example", "a_b.example", std::nullopt},
        {"leading hyphen: lenient only (hyphen rules)", "-a.example", "-a.example", std::nullopt},
        {"hyphens at 3 and 4: lenient only", "ab--c.example", "ab--c.example", std::nullopt},
        {"63-character label", label63 + ".example", label63 + ".example", label63 + ".example"},
        {"64-character label: lenient only (DNS length)", label64 + ".example", label64 + ".example",
         std::nullopt},
        {"253 characters", name253, name253, name253},
        {"253 characters and the root dot", name253 + ".", name253 + ".", name253 + "."},
        {"254 characters: lenient only", name254, name254, std::nullopt},
        {"empty label: lenient only", "a..b", "a..b", std::nullopt},
        {"Punycode of a non-ASCII label",
         "b\xC3\xBC"
         "cher",
         "xn--bcher-kva", "xn--bcher-kva"},
        {"invalid Punycode in ASCII: lenient keeps it", "xn--a", "xn--a", std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"forbidden", "a<b", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lenient = shell::url::domain_to_ascii(c.input, false);
        const auto strict = shell::url::domain_to_ascii(c.input, true);
        // Comparing has_value() first reports a success where a failure was due, or the reverse.
        // The guard below then avoids reading an empty optional, and strict mode is still checked.
        EXPECT_EQ(lenient.has_value(), c.lenient.has_value());
        if (lenient && c.lenient) {
            EXPECT_EQ(*lenient, *c.lenient);
        }
        EXPECT_EQ(strict.has_value(), c.strict.has_value());
        if (strict && c.strict) {
            EXPECT_EQ(*strict, *c.strict);
        }
    }
}

TEST(Punycode, SamplesOfTheRfc) {
    // Samples (A) and (B) of RFC 3492, section 7.1.
    const std::u32string arabic =
        U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A"
        U"\u061F";
    const std::u32string chinese = U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587";
    std::string encoded;
    ASSERT_TRUE(shell::idna::punycode_encode(arabic, encoded));
    EXPECT_EQ(encoded, "egbpdaj6bu4bxfgehfvwxn");
    // Cleared so that the next comparison sees the second sample alone, even if the encoder
    // appends.
    encoded.clear();
    ASSERT_TRUE(shell::idna::punycode_encode(chinese, encoded));
    EXPECT_EQ(encoded, "ihqwcrb4cv8a8dqg056pqjye");
    std::u32string decoded;
    ASSERT_TRUE(shell::idna::punycode_decode("egbpdaj6bu4bxfgehfvwxn", decoded));
    EXPECT_EQ(decoded, arabic);
    // The string still holds the Arabic sample, so the comparison below passes only if decoding
    // replaces old content. The upper-case input also shows that digits are read without regard to
    // case.
    ASSERT_TRUE(shell::idna::punycode_decode("IHQWCRB4CV8A8DQG056PQJYE", decoded));
    EXPECT_EQ(decoded, chinese);
}

TEST(Punycode, InvalidInputFails) {
    std::u32string out;
    EXPECT_FALSE(shell::idna::punycode_decode("-abc", out));   // a leading delimiter with nothing before it
    EXPECT_FALSE(shell::idna::punycode_decode("abc-!", out));  // not a digit
    EXPECT_FALSE(shell::idna::punycode_decode("99999999999", out));  // overflow
    // The letter b is digit 1 and the first threshold is 1; a digit not below its threshold calls
    // for another one, and the input is over.
    EXPECT_FALSE(shell::idna::punycode_decode("b", out));            // a number that ends early
}

}  // namespace
