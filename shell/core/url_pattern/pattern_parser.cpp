/*
 * Turns a pattern string into a part list in one left-to-right pass over its tokens. The main loop
 * recognizes a bare group, a plain character or a braced group, and hands groups to add_part.
 * Plain text collects in a pending buffer, which must be flushed before a later part is pushed, or
 * the parts would be out of order. All steps share one token index that only moves forward. Any
 * syntax or encoding error ends the parse with no part list.
 */
#include <cstddef>

#include "parts.h"
#include "tokenizer.h"

namespace shell::url_pattern {

namespace {

// Good for a single run: the token index ends past the last token and the part list is moved out.
class PatternParser {
public:
    PatternParser(std::string_view input, const CompileOptions& options, EncodingCallback encoding_callback)
        : m_input(input),
          m_options(options),
          m_encoding_callback(encoding_callback),
          m_segment_wildcard_regexp(generate_segment_wildcard_regexp(options)) {}

    Result<PartList> run();

private:
    // Consumes the next token only if it has the wanted type; otherwise nothing moves and the
    // caller can try another type. There is no bounds check, so m_index must be below the token
    // count, which relies on the End token coming last. The pointers stay valid because m_tokens
    // is not changed once run has filled it.
    const Token* try_consume_token(TokenType type) {
        const Token& next = m_tokens[m_index];
        if (next.type != type) return nullptr;
        ++m_index;
        return &next;
    }
    const Token* try_consume_modifier_token() {
        if (const Token* token = try_consume_token(TokenType::OtherModifier)) return token;
        return try_consume_token(TokenType::Asterisk);
    }
    // An asterisk is a wildcard only when no name precedes it. In ":id*" it is left for the
    // modifier step, while in "**" the first is the wildcard and the second its modifier.
    const Token* try_consume_regexp_or_wildcard_token(const Token* name_token) {
        const Token* token = try_consume_token(TokenType::Regexp);
        if (!name_token && !token) token = try_consume_token(TokenType::Asterisk);
        return token;
    }
    // Joins a run of plain and escaped characters, and returns an empty string when there are
    // none.
    std::string consume_text() {
        std::string result;
        while (true) {
            const Token* token = try_consume_token(TokenType::Char);
            if (!token) token = try_consume_token(TokenType::EscapedChar);
            if (!token) break;
            result += token->value;
        }
        return result;
    }
    Result<void> maybe_add_part_from_pending_fixed_value();
    Result<void> add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard_token,
                          const std::string& suffix, const Token* modifier_token);
    // Fixed text parts are stored with an empty name, so they do not clash with a group.
    bool is_duplicate_name(const std::string& name) const {
        for (const Part& part : m_parts) {
            if (part.name == name) return true;
        }
        return false;
    }
    Unexpected<Error> error(std::string_view what) const {
        return fail(ErrorCode::InvalidInput,
                    "invalid pattern \"" + std::string(m_input) + "\": " + std::string(what));
    }

    std::string_view m_input;
    // Held by reference, so the options must outlive the parser.
    const CompileOptions& m_options;
    EncodingCallback m_encoding_callback;
    std::string m_segment_wildcard_regexp;
    std::vector<Token> m_tokens;
    PartList m_parts;
    std::string m_pending_fixed_value;
    std::size_t m_index = 0;
    std::size_t m_next_numeric_name = 0;
};

// Encodes the gathered text as one piece, so the callback sees "abc" and not three separate
// characters. Empty text adds no part.
Result<void> PatternParser::maybe_add_part_from_pending_fixed_value() {
    if (m_pending_fixed_value.empty()) return {};
    auto encoded = m_encoding_callback(m_pending_fixed_value);
    if (!encoded) return fail(encoded.error());
    m_pending_fixed_value.clear();
    m_parts.push_back(Part{PartType::FixedText, std::move(*encoded), Modifier::None, {}, {}, {}});
    return {};
}

Result<void> PatternParser::add_part(const std::string& prefix, const Token* name_token,
                                     const Token* regexp_or_wildcard_token, const std::string& suffix,
                                     const Token* modifier_token) {
    // 1. Read the modifier.
    Modifier modifier = Modifier::None;
    if (modifier_token) {
        if (modifier_token->value == "?") {
            modifier = Modifier::Optional;
        } else if (modifier_token->value == "*") {
            modifier = Modifier::ZeroOrMore;
        } else if (modifier_token->value == "+") {
            modifier = Modifier::OneOrMore;
        }
    }
    // 2. "{text}" without a modifier is plain text that joins its neighbours.
    if (!name_token && !regexp_or_wildcard_token && modifier == Modifier::None) {
        // The suffix can be ignored here: with no name or expression between them, consume_text
        // has already taken all the text as prefix. So "a{b}c" gathers "abc" and becomes one part.
        m_pending_fixed_value += prefix;
        return {};
    }
    // 3. Flush the text gathered so far.
    if (auto flushed = maybe_add_part_from_pending_fixed_value(); !flushed) return flushed;
    // 4. "{text}?" and the like: fixed text with a modifier, a part of its own.
    if (!name_token && !regexp_or_wildcard_token) {
        // Empty braces with a modifier, as in "{}?", match nothing and add no part.
        if (prefix.empty()) return {};
        auto encoded = m_encoding_callback(prefix);
        if (!encoded) return fail(encoded.error());
        m_parts.push_back(Part{PartType::FixedText, std::move(*encoded), modifier, {}, {}, {}});
        return {};
    }
    // 5. The regular expression: the segment wildcard for a bare name, ".*" for "*".
    std::string regexp_value;
    if (!regexp_or_wildcard_token) {
        regexp_value = m_segment_wildcard_regexp;
    } else if (regexp_or_wildcard_token->type == TokenType::Asterisk) {
        regexp_value = k_full_wildcard_regexp_value;
    } else {
        regexp_value = regexp_or_wildcard_token->value;
    }
    // 6. A regular expression that spells a wildcard is that wildcard.
    PartType type = PartType::Regexp;
    // So "(.*)" gives the same part type as "*". This matters to PartMatcher, which accepts
    // wildcards but no Regexp parts. The value is cleared because a wildcard's type says it all.
    if (regexp_value == m_segment_wildcard_regexp) {
        type = PartType::SegmentWildcard;
        regexp_value.clear();
    } else if (regexp_value == k_full_wildcard_regexp_value) {
        type = PartType::FullWildcard;
        regexp_value.clear();
    }
    // 7. The name: given, or the next number.
    std::string name;
    if (name_token) {
        name = name_token->value;
    } else if (regexp_or_wildcard_token) {
        name = std::to_string(m_next_numeric_name++);
    }
    if (is_duplicate_name(name)) return error("duplicate group name \"" + name + "\"");
    // 8. Encode the fixed prefix and suffix.
    auto encoded_prefix = m_encoding_callback(prefix);
    if (!encoded_prefix) return fail(encoded_prefix.error());
    auto encoded_suffix = m_encoding_callback(suffix);
    if (!encoded_suffix) return fail(encoded_suffix.error());
    m_parts.push_back(Part{type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                           std::move(*encoded_suffix)});
    return {};
}

Result<PartList> PatternParser::run() {
    auto tokens = tokenize(m_input, TokenizePolicy::Strict);
    if (!tokens) return fail(tokens.error());
    m_tokens = std::move(*tokens);
    while (m_index < m_tokens.size()) {
        // 1. Look for <prefix char><name><regexp or wildcard>, any of them missing.
        const Token* char_token = try_consume_token(TokenType::Char);
        const Token* name_token = try_consume_token(TokenType::Name);
        const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
        // 2. A group: add it at once, with the char as its prefix if it is the prefix code point.
        if (name_token || regexp_or_wildcard_token) {
            std::string prefix;
            if (char_token) prefix = char_token->value;
            // With pathname options, "/foo/:id" gathers "/foo" and then gives the second slash to
            // the group as its prefix. A character other than the prefix code point stays fixed
            // text, as does every character when the options have no prefix.
            if (!prefix.empty() && prefix != m_options.prefix) {
                m_pending_fixed_value += prefix;
                prefix.clear();
            }
            // Must come before the modifier and the group are handled, so the text in front of the
            // group becomes the earlier part.
            if (auto flushed = maybe_add_part_from_pending_fixed_value(); !flushed) return fail(flushed.error());
            const Token* modifier_token = try_consume_modifier_token();
            if (auto added = add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token); !added) {
                return fail(added.error());
            }
            continue;
        }
        // 3. No group: gather plain and escaped chars as pending fixed text.
        const Token* fixed_token = char_token;
        // An escaped character is never tried as a prefix, so an escaped slash before ":id"
        // becomes fixed text and the group has no prefix.
        if (!fixed_token) fixed_token = try_consume_token(TokenType::EscapedChar);
        if (fixed_token) {
            m_pending_fixed_value += fixed_token->value;
            continue;
        }
        // 4. Look for {<prefix text><name><regexp or wildcard><suffix text>}<modifier>.
        if (try_consume_token(TokenType::Open)) {
            // Inside braces the prefix is all the text before the group, of any length, and need
            // not equal the prefix in the options.
            std::string prefix = consume_text();
            name_token = try_consume_token(TokenType::Name);
            regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
            std::string suffix = consume_text();
            // Braces do not nest and hold at most one group: in "{a{b}}" the second opening brace
            // stands where the closing one is required, so the parse fails.
            if (!try_consume_token(TokenType::Close)) return error("expected \"}\"");
            const Token* modifier_token = try_consume_modifier_token();
            if (auto added = add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token); !added) {
                return fail(added.error());
            }
            continue;
        }
        // 5. Nothing else may follow but the end.
        if (auto flushed = maybe_add_part_from_pending_fixed_value(); !flushed) return fail(flushed.error());
        // Consuming End moves the index to the token count, which ends the loop. Any other token
        // left here, such as a stray closing brace or a modifier with nothing to modify, is an
        // error.
        if (!try_consume_token(TokenType::End)) return error("unexpected \"" + m_tokens[m_index].value + "\"");
    }
    return std::move(m_parts);
}

}  // namespace

Result<PartList> parse_pattern_string(std::string_view input, const CompileOptions& options,
                                      EncodingCallback encoding_callback) {
    // The parser lives only for this call, so its reference to the options and its view of the
    // input stay valid throughout.
    return PatternParser(input, options, encoding_callback).run();
}

}  // namespace shell::url_pattern
