#include "tokenizer.h"

#include "identifier.h"
#include "shell/text.h"

namespace shell::url_pattern {

using text::decode_utf8;

namespace {

class Tokenizer {
public:
    Tokenizer(std::string_view input, TokenizePolicy policy) : m_input(input), m_policy(policy) {}

    Result<std::vector<Token>> run();

private:
    void get_next_code_point() { m_code_point = decode_utf8(m_input, m_next_index); }
    void seek_and_get_next_code_point(std::size_t index) {
        m_next_index = index;
        get_next_code_point();
    }
    void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
        m_tokens.push_back(Token{type, m_index, std::string(m_input.substr(value_position, value_length))});
        m_index = next_position;
    }
    void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    }
    void add_token_with_default_position_and_length(TokenType type) {
        add_token_with_default_length(type, m_next_index, m_index);
    }
    // False under the strict policy: the whole tokenize fails.
    bool process_tokenizing_error(std::size_t next_position, std::size_t value_position) {
        if (m_policy == TokenizePolicy::Strict) return false;
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return true;
    }
    Unexpected<Error> error(std::string_view what) const {
        return fail(ErrorCode::InvalidInput, "invalid pattern \"" + std::string(m_input) + "\": " +
                                                 std::string(what) + " at offset " + std::to_string(m_index));
    }

    std::string_view m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    std::size_t m_index = 0;
    std::size_t m_next_index = 0;
    char32_t m_code_point = 0;
};

Result<std::vector<Token>> Tokenizer::run() {
    const std::size_t length = m_input.size();
    while (m_index < length) {
        // 1. Read the code point at the current index.
        seek_and_get_next_code_point(m_index);
        // 2. "*" is a wildcard or a modifier; the parser decides which.
        if (m_code_point == U'*') {
            add_token_with_default_position_and_length(TokenType::Asterisk);
            continue;
        }
        // 3. "+" and "?" are modifiers.
        if (m_code_point == U'+' || m_code_point == U'?') {
            add_token_with_default_position_and_length(TokenType::OtherModifier);
            continue;
        }
        // 4. A backslash escapes the next code point; a trailing one is an error.
        if (m_code_point == U'\\') {
            if (m_next_index == length) {
                if (!process_tokenizing_error(m_next_index, m_index)) return error("trailing backslash");
                continue;
            }
            const std::size_t escaped_index = m_next_index;
            get_next_code_point();
            add_token_with_default_length(TokenType::EscapedChar, m_next_index, escaped_index);
            continue;
        }
        // 5. Braces open and close a group.
        if (m_code_point == U'{') {
            add_token_with_default_position_and_length(TokenType::Open);
            continue;
        }
        if (m_code_point == U'}') {
            add_token_with_default_position_and_length(TokenType::Close);
            continue;
        }
        // 6. ":" starts a group name made of identifier code points.
        if (m_code_point == U':') {
            std::size_t name_position = m_next_index;
            const std::size_t name_start = name_position;
            while (name_position < length) {
                seek_and_get_next_code_point(name_position);
                if (!is_valid_name_code_point(m_code_point, name_position == name_start)) break;
                name_position = m_next_index;
            }
            if (name_position <= name_start) {
                if (!process_tokenizing_error(name_start, m_index)) return error("missing group name");
                continue;
            }
            add_token_with_default_length(TokenType::Name, name_position, name_start);
            continue;
        }
        // 7. "(" starts a regular expression that runs to the balancing ")".
        if (m_code_point == U'(') {
            int depth = 1;
            std::size_t regexp_position = m_next_index;
            const std::size_t regexp_start = regexp_position;
            const char* problem = nullptr;
            while (regexp_position < length) {
                seek_and_get_next_code_point(regexp_position);
                // 7.1. Only ASCII may appear in a regular expression.
                if (m_code_point > 0x7F) {
                    problem = "non-ASCII code point in a regular expression";
                    break;
                }
                // 7.2. It may not start with "?" (no lookaround or named group at the top).
                if (regexp_position == regexp_start && m_code_point == U'?') {
                    problem = "regular expression starts with \"?\"";
                    break;
                }
                // 7.3. A backslash takes the next code point along, which must exist and be ASCII.
                if (m_code_point == U'\\') {
                    if (regexp_position + 1 == length) {
                        problem = "regular expression ends in a backslash";
                        break;
                    }
                    get_next_code_point();
                    if (m_code_point > 0x7F) {
                        problem = "non-ASCII code point in a regular expression";
                        break;
                    }
                    regexp_position = m_next_index;
                    continue;
                }
                // 7.4. ")" closes one level; the last one ends the token.
                if (m_code_point == U')') {
                    --depth;
                    if (depth == 0) {
                        regexp_position = m_next_index;
                        break;
                    }
                } else if (m_code_point == U'(') {
                    // 7.5. A nested "(" must be followed by "?": no capturing groups inside.
                    ++depth;
                    if (regexp_position + 1 == length) {
                        problem = "unbalanced regular expression";
                        break;
                    }
                    const std::size_t temporary_position = m_next_index;
                    get_next_code_point();
                    if (m_code_point != U'?') {
                        problem = "capturing group inside a regular expression";
                        break;
                    }
                    m_next_index = temporary_position;
                }
                regexp_position = m_next_index;
            }
            if (problem) {
                if (!process_tokenizing_error(regexp_start, m_index)) return error(problem);
                continue;
            }
            // 7.6. Unbalanced, or empty: an error.
            if (depth != 0) {
                if (!process_tokenizing_error(regexp_start, m_index)) return error("unbalanced regular expression");
                continue;
            }
            const std::size_t regexp_length = regexp_position - regexp_start - 1;
            if (regexp_length == 0) {
                if (!process_tokenizing_error(regexp_start, m_index)) return error("empty regular expression");
                continue;
            }
            add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
            continue;
        }
        // 8. Anything else stands for itself.
        add_token_with_default_position_and_length(TokenType::Char);
    }
    // 9. Close the list with the end token.
    add_token_with_default_length(TokenType::End, m_index, m_index);
    return std::move(m_tokens);
}

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace shell::url_pattern
