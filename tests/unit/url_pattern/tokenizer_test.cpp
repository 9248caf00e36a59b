/*
 * Checks how tokenize splits pattern text under its two policies. Valid input must give the same
 * tokens under both, while malformed input is an error under Strict and a list with InvalidChar
 * tokens under Lenient. The tables leave out the closing End token, which expect_tokens checks for
 * itself. Byte positions are not part of the tables and have their own test at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url_pattern/tokenizer.h"

namespace {

using shell::url_pattern::Token;
using shell::url_pattern::TokenizePolicy;
using shell::url_pattern::TokenType;
using shell::url_pattern::tokenize;

struct Expected {
    TokenType type;
    const char* value;
};

// The size assertion returns from this helper alone, before got could be indexed past its end; the
// caller goes on with its next row.
void expect_tokens(const std::vector<Token>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size() + 1);  // plus the end token
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].value, want[i].value);
    }
    EXPECT_EQ(got.back().type, TokenType::End);
}

TEST(Tokenizer, SplitsPatternSyntax) {
    struct Case {
        const char* input;
        std::vector<Expected> tokens;
    };
    // A value leaves out the syntax that introduced it: no colon on a name, no backslash on an
    // escaped character, no outer parentheses on an expression.
    const Case cases[] = {
        {"a:b", {{TokenType::Char, "a"}, {TokenType::Name, "b"}}},
        {"{a}*+?", {{TokenType::Open, "{"}, {TokenType::Char, "a"}, {TokenType::Close, "}"},
                    {TokenType::Asterisk, "*"}, {TokenType::OtherModifier, "+"}, {TokenType::OtherModifier, "?"}}},
        {"(a(?:b))x", {{TokenType::Regexp, "a(?:b)"}, {TokenType::Char, "x"}}},
        {"(\\))", {{TokenType::Regexp, "\\)"}}},
        {"\\:x", {{TokenType::EscapedChar, ":"}, {TokenType::Char, "x"}}},
        {":$x_1-", {{TokenType::Name, "$x_1"}, {TokenType::Char, "-"}}},
        // Names take identifier code points beyond ASCII; escapes and chars take any.
        {":caf\u00e9/", {{TokenType::Name, "caf\u00e9"}, {TokenType::Char, "/"}}},
        {"\\\u00e9\u4e88", {{TokenType::EscapedChar, "\u00e9"}, {TokenType::Char, "\u4e88"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        for (auto policy : {TokenizePolicy::Strict, TokenizePolicy::Lenient}) {
            auto tokens = tokenize(c.input, policy);
            ASSERT_TRUE(tokens) << tokens.error().message;
            expect_tokens(*tokens, c.tokens);
        }
    }
}

TEST(Tokenizer, StrictFailsWhereLenientMarksInvalidChars) {
    struct Case {
        const char* input;
        std::vector<Expected> lenient;
    };
    // Lenient marks just the character that failed and resumes at the next one. In "((a))" the
    // outer parenthesis is refused, then "(a)" reads as an expression on its own, and the last
    // parenthesis is left as a plain character.
    const Case cases[] = {
        {"a\\", {{TokenType::Char, "a"}, {TokenType::InvalidChar, "\\"}}},
        {":", {{TokenType::InvalidChar, ":"}}},
        {":1", {{TokenType::InvalidChar, ":"}, {TokenType::Char, "1"}}},
        {"(a", {{TokenType::InvalidChar, "("}, {TokenType::Char, "a"}}},
        {"()", {{TokenType::InvalidChar, "("}, {TokenType::Char, ")"}}},
        {"(?a)", {{TokenType::InvalidChar, "("}, {TokenType::OtherModifier, "?"}, {TokenType::Char, "a"},
                  {TokenType::Char, ")"}}},
        {"((a))", {{TokenType::InvalidChar, "("}, {TokenType::Regexp, "a"}, {TokenType::Char, ")"}}},
        {"(\u00e9)", {{TokenType::InvalidChar, "("}, {TokenType::Char, "\u00e9"}, {TokenType::Char, ")"}}},
        {"(a\\", {{TokenType::InvalidChar, "("}, {TokenType::Char, "a"}, {TokenType::InvalidChar, "\\"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto strict = tokenize(c.input, TokenizePolicy::Strict);
        ASSERT_FALSE(strict);
        EXPECT_EQ(strict.error().code, shell::ErrorCode::InvalidInput);
        // The message has to quote the whole input.
        EXPECT_NE(strict.error().message.find(c.input), std::string::npos) << strict.error().message;
        auto lenient = tokenize(c.input, TokenizePolicy::Lenient);
        ASSERT_TRUE(lenient) << lenient.error().message;
        expect_tokens(*lenient, c.lenient);
    }
}

TEST(Tokenizer, TokenIndexesAreByteOffsets) {
    auto tokens = tokenize("\u4e88:id(\\d)", TokenizePolicy::Strict);
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 4u);
    // The first character takes three UTF-8 bytes, so the name starts at 3, counted from its
    // colon. ":id" takes three more, which puts the expression at 6, and the four bytes of "(\d)"
    // put the End token at 10, the length of the input.
    EXPECT_EQ((*tokens)[0].index, 0u);
    EXPECT_EQ((*tokens)[1].index, 3u);
    EXPECT_EQ((*tokens)[2].index, 6u);
    EXPECT_EQ((*tokens)[3].index, 10u);
}

}  // namespace
