#pragma once

// The pattern tokenizer: splits a pattern string into tokens. Under the strict
// policy a malformed piece is an error; under the lenient policy (used by the
// constructor-string parser) it becomes an invalid-char token.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell::url_pattern {

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };

enum class TokenizePolicy { Strict, Lenient };

struct Token {
    TokenType type = TokenType::InvalidChar;
    // Byte offset of the token's first code point in the input.
    std::size_t index = 0;
    std::string value;
};

// `input` must be valid UTF-8; positions are byte offsets.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

}  // namespace shell::url_pattern
