/*
 * Splits a whole URL pattern string into the pattern text of its components.
 * parse_constructor_string() tokenizes the input and run() walks the tokens with a state machine,
 * where m_component_start marks the first token of the current component and m_token_index the
 * token being judged. Some boundaries only show up later, so the parser scans ahead, rewinds and
 * reads the same tokens again in a new state. change_state() cuts the finished component out of
 * the input and fills in defaults for components jumped over.
 */
#include "constructor_string_parser.h"

#include <cstddef>
#include <vector>

#include "canonicalize.h"
#include "component.h"
#include "tokenizer.h"

namespace shell::url_pattern {

namespace {

// Init and Authority only scan and store nothing: Init looks for the ":" after a protocol,
// Authority for an "@" or the end of the host. Both are left through a rewind to
// m_component_start.
enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// Use an object for one run() only, since the result is moved out of it. The input is held as a
// view and must outlive the parser.
class ConstructorStringParser {
public:
    ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
        : m_input(input), m_tokens(std::move(tokens)) {}

    Result<PatternInit> run();

private:
    // States that own no text give null, which lets change_state() leave them without storing
    // anything.
    std::optional<std::string>* result_field(State state) {
        switch (state) {
            case State::Protocol: return &m_result.protocol;
            case State::Username: return &m_result.username;
            case State::Password: return &m_result.password;
            case State::Hostname: return &m_result.hostname;
            case State::Port: return &m_result.port;
            case State::Pathname: return &m_result.pathname;
            case State::Search: return &m_result.search;
            case State::Hash: return &m_result.hash;
            case State::Init: case State::Authority: case State::Done: break;
        }
        return nullptr;
    }

    void change_state(State new_state, std::size_t skip);
    // The zero increment makes run() judge the token at m_component_start next instead of stepping
    // over it.
    void rewind() {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }
    void rewind_and_set_state(State state) {
        rewind();
        m_state = state;
    }
    // An index past the end gives the last token, so the two-token lookahead after a ":" stays in
    // range. The token list must not be empty.
    const Token& safe_token(std::size_t index) const {
        return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
    }
    // The type has to fit as well as the value, so a delimiter counts only as a plain, escaped or
    // invalid character, not where it is pattern syntax.
    bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
        const Token& token = safe_token(index);
        if (token.value != value) return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
               token.type == TokenType::InvalidChar;
    }
    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(m_token_index + 1, "/") && is_non_special_pattern_char(m_token_index + 2, "/");
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, "/"); }
    bool is_search_prefix() const {
        if (is_non_special_pattern_char(m_token_index, "?")) return true;
        if (m_tokens[m_token_index].value != "?") return false;
        // A "?" right after a group is that group's modifier, not the search.
        if (m_token_index == 0) return true;
        // In "/:id?" the "?" follows a Name token and stays in the pathname; in "/foo?x" it
        // follows a plain character and starts the search.
        const TokenType previous = safe_token(m_token_index - 1).type;
        return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close &&
               previous != TokenType::Asterisk;
    }
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, "#"); }
    bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
    bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }
    bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, "["); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, "]"); }
    std::string make_component_string() const {
        const std::size_t start = safe_token(m_component_start).index;
        const std::size_t end = m_tokens[m_token_index].index;
        return std::string(m_input.substr(start, end - start));
    }
    Result<void> compute_protocol_matches_special_scheme_flag();

    std::string_view m_input;
    std::vector<Token> m_tokens;
    PatternInit m_result;
    std::size_t m_component_start = 0;
    std::size_t m_token_index = 0;
    std::size_t m_token_increment = 1;
    std::size_t m_group_depth = 0;
    std::size_t m_hostname_ipv6_bracket_depth = 0;
    bool m_protocol_matches_special_scheme = false;
    State m_state = State::Init;
};

// Call this while m_token_index is still on the token that ends the component, since the text is
// cut up to there. `skip` counts the delimiter tokens to drop: 1 for "?" or "#", 3 for "://", and
// 0 where the "/" belongs to the pathname.
void ConstructorStringParser::change_state(State new_state, std::size_t skip) {
    // 1. Store the component that just ended.
    if (auto* field = result_field(m_state)) *field = make_component_string();
    // 2. Components skipped over on the way to a later one get their defaults:
    // an empty hostname, "/" or "" for the pathname, an empty search.
    if (m_state != State::Init && new_state != State::Done) {
        const bool before_host = m_state == State::Protocol || m_state == State::Authority ||
                                 m_state == State::Username || m_state == State::Password;
        const bool before_path = before_host || m_state == State::Hostname || m_state == State::Port;
        if (before_host &&
            (new_state == State::Port || new_state == State::Pathname || new_state == State::Search ||
             new_state == State::Hash) &&
            !m_result.hostname) {
            // For example "data:/x" goes straight from the protocol to the pathname.
            m_result.hostname = "";
        }
        if (before_path && (new_state == State::Search || new_state == State::Hash) && !m_result.pathname) {
            m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
        }
        if ((before_path || m_state == State::Pathname) && new_state == State::Hash && !m_result.search) {
            m_result.search = "";
        }
    }
    // 3. Move on.
    m_state = new_state;
    m_token_index += skip;
    m_component_start = m_token_index;
    // The index has already been moved by `skip`, so run() must not step again.
    m_token_increment = 0;
}

// Compiles the protocol as a pattern instead of comparing text, so "http{s}?" counts as special
// because it matches "http".
Result<void> ConstructorStringParser::compute_protocol_matches_special_scheme_flag() {
    auto component = Component::compile(make_component_string(), canonicalize_protocol, k_default_options);
    if (!component) return fail(component.error());
    if (component->matches_special_scheme()) m_protocol_matches_special_scheme = true;
    return {};
}

Result<PatternInit> ConstructorStringParser::run() {
    while (m_token_index < m_tokens.size()) {
        // Each pass ends by adding this increment. A rewind or state change sets it to 0, so the
        // token now at m_token_index is judged in the new state.
        m_token_increment = 1;
        // 1. At the end of the input.
        if (m_tokens[m_token_index].type == TokenType::End) {
            // 1.1. No protocol was found: a relative pattern, starting with the
            // hash, the search or the pathname.
            if (m_state == State::Init) {
                // m_component_start is still 0 in Init, so the tests below look at the first token
                // of the input.
                rewind();
                if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else {
                    change_state(State::Pathname, 0);
                }
                m_token_index += m_token_increment;
                continue;
            }
            // 1.2. No "@" was found: the authority is all host.
            if (m_state == State::Authority) {
                // Authority is entered at most once, so the End token next comes up in Hostname or
                // a later state and the loop finishes.
                rewind_and_set_state(State::Hostname);
                m_token_index += m_token_increment;
                continue;
            }
            // 1.3. Store the last component.
            change_state(State::Done, 0);
            break;
        }
        // 2. Everything inside "{ ... }" belongs to the current component.
        if (is_group_open()) {
            ++m_group_depth;
            m_token_index += m_token_increment;
            continue;
        }
        if (m_group_depth > 0) {
            if (is_group_close()) {
                // The closing token goes on to the switch, where no delimiter test accepts it, and
                // is then stepped over.
                --m_group_depth;
            } else {
                m_token_index += m_token_increment;
                continue;
            }
        }
        switch (m_state) {
            case State::Init:
                // 3. A ":" ends the protocol: read it again from the start.
                if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
                break;
            case State::Protocol:
                // 4. At the ":": an authority follows "//" or a special scheme;
                // anything else is an opaque path.
                if (is_protocol_suffix()) {
                    // Must run before change_state(), while m_component_start still marks the
                    // protocol; the next state and the default pathname both depend on the flag.
                    if (auto computed = compute_protocol_matches_special_scheme_flag(); !computed) {
                        return fail(computed.error());
                    }
                    State next_state = State::Pathname;
                    std::size_t skip = 1;
                    if (next_is_authority_slashes()) {
                        next_state = State::Authority;
                        skip = 3;
                    } else if (m_protocol_matches_special_scheme) {
                        // `skip` stays 1 here, as only the ":" is to be dropped.
                        next_state = State::Authority;
                    }
                    change_state(next_state, skip);
                }
                break;
            case State::Authority:
                // 5. An "@" means credentials come first; the end of the host
                // without one means there are none.
                if (is_identity_terminator()) {
                    rewind_and_set_state(State::Username);
                } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
                    // The host is read again from its start because only the Hostname state looks
                    // for a port.
                    rewind_and_set_state(State::Hostname);
                }
                break;
            case State::Username:
                // 6. ":" starts the password, "@" the host.
                if (is_password_prefix()) {
                    change_state(State::Password, 1);
                } else if (is_identity_terminator()) {
                    // Without a ":" the password stays unset, not empty.
                    change_state(State::Hostname, 1);
                }
                break;
            case State::Password:
                // 7. "@" starts the host.
                if (is_identity_terminator()) change_state(State::Hostname, 1);
                break;
            case State::Hostname:
                // 8. Brackets hide the ":" of an IPv6 address; otherwise ":"
                // starts the port and "/", "?", "#" what follows the host.
                if (is_ipv6_open()) {
                    // In "[::1]:80" the depth is 1 at the inner colons and 0 again at the last
                    // one, which starts the port "80".
                    ++m_hostname_ipv6_bracket_depth;
                } else if (is_ipv6_close()) {
                    --m_hostname_ipv6_bracket_depth;
                } else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0) {
                    change_state(State::Port, 1);
                } else if (is_pathname_start()) {
                    change_state(State::Pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Port:
                // 9. The port runs to the pathname, the search or the hash.
                if (is_pathname_start()) {
                    change_state(State::Pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Pathname:
                // 10. The pathname runs to the search or the hash.
                if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            // A further "?" stays in the search text, since only "#" is tested for.
            case State::Search:
                // 11. The search runs to the hash.
                if (is_hash_prefix()) change_state(State::Hash, 1);
                break;
            case State::Hash:
                // 12. The hash runs to the end.
                break;
            case State::Done:
                break;
        }
        m_token_index += m_token_increment;
    }
    // 13. A host without a port means the default port.
    if (m_result.hostname && !m_result.port) m_result.port = "";
    return std::move(m_result);
}

}  // namespace

// Token offsets index into this same text, so the parser must be given exactly the input that was
// tokenized.
Result<PatternInit> parse_constructor_string(std::string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::Lenient);
    if (!tokens) return fail(tokens.error());
    return ConstructorStringParser(input, std::move(*tokens)).run();
}

}  // namespace shell::url_pattern
