// The basic URL parser: one state machine over the input's bytes.
//
// The input is UTF-8. Every delimiter the parser looks for is ASCII, and
// every byte of a multi-byte sequence is in every percent-encode set, so the
// machine can step over bytes instead of code points and still give the
// standard's result. The parser fills a record of components held in
// per-thread scratch strings (so a parse allocates nothing per character and
// usually nothing but the result), then writes the href once, with the offset
// of each component.

#include <array>
#include <cstring>
#include <string>

#include "percent_encode.h"
#include "url_internal.h"

namespace shell::url {

namespace detail {

SchemeType scheme_type(std::string_view s) {
    switch (s.size()) {
        case 2:
            if (s == "ws") return SchemeType::Ws;
            break;
        case 3:
            if (s == "wss") return SchemeType::Wss;
            if (s == "ftp") return SchemeType::Ftp;
            break;
        case 4:
            if (s == "http") return SchemeType::Http;
            if (s == "file") return SchemeType::File;
            break;
        case 5:
            if (s == "https") return SchemeType::Https;
            break;
        default:
            break;
    }
    return SchemeType::Other;
}

std::uint16_t default_port_of(SchemeType t) {
    switch (t) {
        case SchemeType::Http:
        case SchemeType::Ws:
            return 80;
        case SchemeType::Https:
        case SchemeType::Wss:
            return 443;
        case SchemeType::Ftp:
            return 21;
        default:
            return 0;
    }
}

}  // namespace detail

using namespace detail;

namespace {

// The URL record while it is being parsed. The path is kept serialised: each
// segment is "/" followed by the segment, so "" is the empty path « » and "/"
// is « "" ». An opaque path is kept as it is.
struct Record {
    std::string scheme;
    SchemeType type = SchemeType::Other;
    std::string username, password;
    std::string host;
    HostKind host_kind = HostKind::None;
    std::int32_t port = -1;
    std::string path;
    bool opaque_path = false;
    std::string query;
    bool has_query = false;
    std::string fragment;
    bool has_fragment = false;

    void clear() {
        scheme.clear();
        type = SchemeType::Other;
        username.clear();
        password.clear();
        host.clear();
        host_kind = HostKind::None;
        port = -1;
        path.clear();
        opaque_path = false;
        query.clear();
        has_query = false;
        fragment.clear();
        has_fragment = false;
    }
};

struct Scratch {
    Record record;
    std::string cleaned;
    std::string sanitized;
};

// Per-thread scratch space: its strings keep their capacity between parses.
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

constexpr bool is_c0_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
constexpr bool is_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

constexpr ByteSet k_scheme_bytes = [] {
    ByteSet t{};
    for (int b = 0; b < 128; ++b)
        t[static_cast<std::size_t>(b)] =
            is_ascii_alphanumeric(static_cast<char>(b)) || b == '+' || b == '-' || b == '.';
    return t;
}();

// Scans the input for tabs and newlines (bit 1 of the result) and for bytes
// of multi-byte sequences (bit 2), sixteen bytes at a time with SSE2.
unsigned scan_input(std::string_view input) {
    const char* p = input.data();
    const char* const end = p + input.size();
    unsigned flags = 0;
#if defined(__SSE2__) && defined(__GNUC__)
    __m128i tabs = _mm_setzero_si128(), all = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        all = _mm_or_si128(all, v);
        tabs = _mm_or_si128(tabs, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
    }
    if (_mm_movemask_epi8(tabs) != 0) flags |= 1;
    if (_mm_movemask_epi8(all) != 0) flags |= 2;
#endif
    for (; p < end; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (is_tab_or_newline(static_cast<char>(b))) flags |= 1;
        if (b >= 0x80) flags |= 2;
    }
    return flags;
}

// Removes leading and trailing C0 controls and spaces and every tab and
// newline, and replaces invalid UTF-8 with U+FFFD. Returns a view of the
// input itself when nothing needs to change.
std::string_view clean_input(std::string_view input, Scratch& s) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    const unsigned flags = scan_input(input);
    if (flags & 1) {
        s.cleaned.clear();
        for (char c : input) {
            if (!is_tab_or_newline(c)) s.cleaned.push_back(c);
        }
        input = s.cleaned;
    }
    if ((flags & 2) && !is_valid_utf8(input)) {
        to_scalar_value_string(input, s.sanitized);
        input = s.sanitized;
    }
    return input;
}

// A Windows drive letter: an ASCII alpha and ":" or "|".
constexpr bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// Starts with a Windows drive letter: a drive letter, then the end or one of / \ ? #.
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

constexpr bool is_single_dot(std::string_view s) {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}
constexpr bool is_double_dot(std::string_view s) {
    switch (s.size()) {
        case 2:
            return s == "..";
        case 4:
            return (s[0] == '.' && s[1] == '%' && s[2] == '2' && (s[3] | 0x20) == 'e') ||
                   (s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e' && s[3] == '.');
        case 6:
            return s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e' && s[3] == '%' && s[4] == '2' &&
                   (s[5] | 0x20) == 'e';
        default:
            return false;
    }
}

// Shortens the path: drops its last segment, except a lone drive letter of a file URL.
void shorten_path(Record& url) {
    if (url.type == SchemeType::File && url.path.size() == 3 &&
        is_normalized_windows_drive_letter(std::string_view(url.path).substr(1))) {
        return;
    }
    const auto slash = url.path.rfind('/');
    if (slash != std::string::npos) url.path.resize(slash);
}

}  // namespace

class Parser {
public:
    static Result<Url> run(std::string_view input, const Url* base);

private:
    static void copy_base_authority(Record& url, const Url& base);
    static void copy_base_query(Record& url, const Url& base);
    static Url serialize(const Record& url);
};

void Parser::copy_base_authority(Record& url, const Url& base) {
    url.username.assign(base.username());
    url.password.assign(base.password());
    url.host.assign(base.hostname());
    url.host_kind = base.m_host_kind;
    url.port = base.m_port ? *base.m_port : -1;
}

void Parser::copy_base_query(Record& url, const Url& base) {
    url.has_query = base.m_search_start != Url::k_none;
    url.query.clear();
    if (url.has_query) {
        const std::size_t end = base.m_hash_start != Url::k_none ? base.m_hash_start : base.m_href.size();
        url.query.assign(base.m_href, base.m_search_start + 1, end - base.m_search_start - 1);
    }
}

Result<Url> Parser::run(std::string_view raw_input, const Url* base) {
    // NOTE: the offsets are 32-bit and a byte can grow to nine ("%EF%BF%BD"),
    // so longer inputs are refused rather than parsed.
    if (raw_input.size() > Url::k_none / 16) return fail(ErrorCode::TooLarge, "URL too long");
    Scratch& s = scratch();
    Record& url = s.record;
    url.clear();
    const std::string_view input = clean_input(raw_input, s);
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    const char* const in = input.data();
    constexpr int k_eof = -1;

    State state = State::SchemeStart;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    // The start of the buffer of the authority, host and file host states,
    // which always holds a run of input bytes; -1 until the state first runs.
    std::ptrdiff_t buffer_start = -1;
    // The path segment being written, from its "/" in url.path.
    bool segment_open = false;
    std::size_t segment_start = 0;
    std::int32_t port_buffer = -1;
    auto special = [&url] { return is_special(url.type); };

    for (std::ptrdiff_t p = 0;; ++p) {
        int c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
        switch (state) {
            case State::SchemeStart:
                // 1. An ASCII alpha starts the scheme; anything else means there is none.
                if (c != k_eof && is_ascii_alpha(static_cast<char>(c))) {
                    url.scheme.push_back(ascii_lower(static_cast<char>(c)));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    --p;
                }
                break;

            case State::Scheme:
                // 1. Scheme characters are collected, lower-cased.
                {
                    const std::ptrdiff_t run = p;
                    while (p < n && k_scheme_bytes[static_cast<unsigned char>(in[p])]) ++p;
                    const std::size_t old_size = url.scheme.size();
                    url.scheme.resize(old_size + static_cast<std::size_t>(p - run));
                    for (std::ptrdiff_t i = run; i < p; ++i) {
                        url.scheme[old_size + static_cast<std::size_t>(i - run)] = ascii_lower(in[i]);
                    }
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                }
                if (c == ':') {
                    // 2. At ":", the scheme is complete; it decides the next state.
                    url.type = scheme_type(url.scheme);
                    if (url.type == SchemeType::File) {
                        state = State::File;
                    } else if (special() && base != nullptr && base->scheme() == url.scheme) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (special()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (p + 1 < n && in[p + 1] == '/') {
                        state = State::PathOrAuthority;
                        ++p;
                    } else {
                        url.opaque_path = true;
                        state = State::OpaquePath;
                    }
                } else {
                    // 3. Otherwise this was no scheme: start over without one.
                    url.scheme.clear();
                    state = State::NoScheme;
                    p = -1;
                }
                break;

            case State::NoScheme:
                // 1. Without a scheme, a base is needed, and one with an opaque path
                // only takes a fragment.
                if (base == nullptr || (base->m_opaque_path && c != '#')) {
                    return fail(ErrorCode::InvalidInput, "relative URL without a base");
                }
                if (base->m_opaque_path && c == '#') {
                    url.scheme.assign(base->scheme());
                    url.type = static_cast<SchemeType>(base->m_scheme_type);
                    url.path.assign(base->pathname());
                    url.opaque_path = true;
                    copy_base_query(url, *base);
                    url.has_fragment = true;
                    state = State::Fragment;
                } else if (static_cast<SchemeType>(base->m_scheme_type) != SchemeType::File) {
                    state = State::Relative;
                    --p;
                } else {
                    state = State::File;
                    --p;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                // 1. "//" starts an authority; anything else is relative.
                if (c == '/' && p + 1 < n && in[p + 1] == '/') {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;

            case State::PathOrAuthority:
                // 1. A second "/" starts an authority.
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::Relative:
                // 1. The scheme comes from the base.
                url.scheme.assign(base->scheme());
                url.type = static_cast<SchemeType>(base->m_scheme_type);
                if (c == '/' || (special() && c == '\\')) {
                    // 2. A slash (or backslash, for special URLs) is relative to the authority.
                    state = State::RelativeSlash;
                } else {
                    // 3. Otherwise everything up to the path comes from the base.
                    copy_base_authority(url, *base);
                    url.path.assign(base->pathname());
                    copy_base_query(url, *base);
                    if (c == '?') {
                        url.query.clear();
                        url.has_query = true;
                        state = State::Query;
                    } else if (c == '#') {
                        url.has_fragment = true;
                        state = State::Fragment;
                    } else if (c != k_eof) {
                        url.query.clear();
                        url.has_query = false;
                        shorten_path(url);
                        state = State::Path;
                        --p;
                    }
                }
                break;

            case State::RelativeSlash:
                if (special() && (c == '/' || c == '\\')) {
                    // 1. For special URLs a second slash of either kind starts an authority.
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    // 2. Otherwise the authority comes from the base.
                    copy_base_authority(url, *base);
                    state = State::Path;
                    --p;
                }
                break;

            case State::SpecialAuthoritySlashes:
                // 1. Expect "//", but carry on without it.
                state = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && p + 1 < n && in[p + 1] == '/') {
                    ++p;
                } else {
                    --p;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                // 1. Skip any further slashes and backslashes.
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --p;
                }
                break;

            case State::Authority: {
                if (buffer_start < 0) buffer_start = p;
                // 1. Scan to the end of the authority; each "@" closes the credentials so far.
                while (true) {
                    p = AuthorityStops::find(in + p, in + n) - in;
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                    if (c == '@') {
                        std::string& first = password_token_seen ? url.password : url.username;
                        if (at_sign_seen) first.append("%40");
                        at_sign_seen = true;
                        std::string_view credentials(in + buffer_start,
                                                     static_cast<std::size_t>(p - buffer_start));
                        if (!password_token_seen) {
                            const auto colon = credentials.find(':');
                            if (colon != std::string_view::npos) {
                                append_encoded<UserinfoScanner>(url.username, credentials.substr(0, colon));
                                credentials.remove_prefix(colon + 1);
                                password_token_seen = true;
                            }
                        }
                        append_encoded<UserinfoScanner>(password_token_seen ? url.password : url.username,
                                                        credentials);
                        buffer_start = p + 1;
                    } else if (c == k_eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                        // 2. At its end, a host must follow the last "@"; go back and parse it.
                        if (at_sign_seen && p == buffer_start)
                            return fail(ErrorCode::InvalidInput, "credentials without a host");
                        p = buffer_start - 1;
                        buffer_start = -1;
                        state = State::Host;
                        break;
                    }
                    ++p;
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                }
                break;
            }

            case State::Host: {
                if (buffer_start < 0) buffer_start = p;
                // 1. Scan the host; ":" outside brackets ends it, as does the end of the authority.
                while (true) {
                    p = HostStops::find(in + p, in + n) - in;
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                    if (c == ':' && !inside_brackets) {
                        if (p == buffer_start) return fail(ErrorCode::InvalidInput, "missing host");
                        auto kind = parse_host_into(
                            std::string_view(in + buffer_start, static_cast<std::size_t>(p - buffer_start)),
                            !special(), url.host);
                        if (!kind) return fail(std::move(kind).error());
                        url.host_kind = *kind;
                        buffer_start = -1;
                        state = State::Port;
                        break;
                    }
                    if (c == k_eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                        const std::string_view buffer(in + buffer_start,
                                                      static_cast<std::size_t>(p - buffer_start));
                        --p;
                        // 2. Special URLs need a host; other URLs may have an empty one.
                        if (special() && buffer.empty()) return fail(ErrorCode::InvalidInput, "missing host");
                        auto kind = parse_host_into(buffer, !special(), url.host);
                        if (!kind) return fail(std::move(kind).error());
                        url.host_kind = *kind;
                        buffer_start = -1;
                        state = State::PathStart;
                        break;
                    }
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    ++p;
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                }
                break;
            }

            case State::Port:
                // 1. Collect digits; a number past 65535 fails at once (it would fail at the end too).
                while (c != k_eof && is_ascii_digit(static_cast<char>(c))) {
                    port_buffer = (port_buffer < 0 ? 0 : port_buffer) * 10 + (c - '0');
                    if (port_buffer > 65535) return fail(ErrorCode::InvalidInput, "port out of range");
                    ++p;
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                }
                if (c == k_eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    // 2. At the end of the authority, a default port becomes null.
                    if (port_buffer >= 0) {
                        const std::uint16_t default_port = default_port_of(url.type);
                        url.port = default_port != 0 && port_buffer == default_port ? -1 : port_buffer;
                        port_buffer = -1;
                    }
                    state = State::PathStart;
                    --p;
                } else {
                    return fail(ErrorCode::InvalidInput, "invalid port");
                }
                break;

            case State::File:
                // 1. A file URL; its host starts out empty.
                url.scheme.assign("file");
                url.type = SchemeType::File;
                url.host.clear();
                url.host_kind = HostKind::Empty;
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base != nullptr &&
                           static_cast<SchemeType>(base->m_scheme_type) == SchemeType::File) {
                    // 2. Relative to a file base: take its host, path and query.
                    url.host.assign(base->hostname());
                    url.host_kind = base->m_host_kind;
                    url.path.assign(base->pathname());
                    copy_base_query(url, *base);
                    if (c == '?') {
                        url.query.clear();
                        url.has_query = true;
                        state = State::Query;
                    } else if (c == '#') {
                        url.has_fragment = true;
                        state = State::Fragment;
                    } else if (c != k_eof) {
                        url.query.clear();
                        url.has_query = false;
                        // 3. A drive letter replaces the base's whole path.
                        if (!starts_with_windows_drive_letter(input.substr(static_cast<std::size_t>(p)))) {
                            shorten_path(url);
                        } else {
                            url.path.clear();
                        }
                        state = State::Path;
                        --p;
                    }
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    // 1. Relative to a file base: keep its host, and its drive letter
                    // unless the input brings its own.
                    if (base != nullptr && static_cast<SchemeType>(base->m_scheme_type) == SchemeType::File) {
                        url.host.assign(base->hostname());
                        url.host_kind = base->m_host_kind;
                        const std::string_view base_path = base->pathname();
                        if (!starts_with_windows_drive_letter(input.substr(static_cast<std::size_t>(p))) &&
                            base_path.size() >= 3 &&
                            is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
                            (base_path.size() == 3 || base_path[3] == '/')) {
                            url.path.append(base_path.substr(0, 3));
                        }
                    }
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileHost: {
                if (buffer_start < 0) buffer_start = p;
                while (!(c == k_eof || c == '/' || c == '\\' || c == '?' || c == '#')) {
                    ++p;
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                }
                const std::string_view buffer(in + buffer_start, static_cast<std::size_t>(p - buffer_start));
                buffer_start = -1;
                --p;
                if (is_windows_drive_letter(buffer)) {
                    // 1. A drive letter is no host: it is the first path segment.
                    segment_start = url.path.size();
                    url.path.push_back('/');
                    url.path.append(buffer);
                    segment_open = true;
                    state = State::Path;
                } else if (buffer.empty()) {
                    // 2. No host: the host stays empty.
                    url.host.clear();
                    url.host_kind = HostKind::Empty;
                    state = State::PathStart;
                } else {
                    // 3. Otherwise parse it; "localhost" is the empty host.
                    url.host.clear();
                    auto kind = parse_host_into(buffer, false, url.host);
                    if (!kind) return fail(std::move(kind).error());
                    url.host_kind = *kind;
                    if (url.host == "localhost") {
                        url.host.clear();
                        url.host_kind = HostKind::Empty;
                    }
                    state = State::PathStart;
                }
                break;
            }

            case State::PathStart:
                if (special()) {
                    // 1. Special URLs always have a path; a leading slash or backslash is its first.
                    state = State::Path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    url.has_query = true;
                    state = State::Query;
                } else if (c == '#') {
                    url.has_fragment = true;
                    state = State::Fragment;
                } else if (c != k_eof) {
                    state = State::Path;
                    if (c != '/') --p;
                }
                break;

            case State::Path: {
                if (!segment_open) {
                    segment_start = url.path.size();
                    url.path.push_back('/');
                    segment_open = true;
                }
                // 1. Collect the segment, percent-encoded with the path set.
                const bool special_scheme = special();
                while (true) {
                    const std::ptrdiff_t run = p;
                    p = PathStops::find(in + p, in + n) - in;
                    url.path.append(in + run, static_cast<std::size_t>(p - run));
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                    if (c == k_eof || c == '/' || c == '?' || c == '#' || (special_scheme && c == '\\')) break;
                    // A backslash of a URL that is not special is encoded or kept like any other byte.
                    if (k_path_set[static_cast<unsigned char>(c)]) {
                        append_percent_encoded(url.path, static_cast<unsigned char>(c));
                    } else {
                        url.path.push_back(static_cast<char>(c));
                    }
                    ++p;
                }
                // 2. At its end, "." and ".." segments are resolved.
                const bool slash = c == '/' || (special_scheme && c == '\\');
                const std::string_view segment(url.path.data() + segment_start + 1,
                                               url.path.size() - segment_start - 1);
                if (is_double_dot(segment)) {
                    url.path.resize(segment_start);
                    shorten_path(url);
                    if (!slash) url.path.push_back('/');
                } else if (is_single_dot(segment)) {
                    url.path.resize(segment_start);
                    if (!slash) url.path.push_back('/');
                } else if (url.type == SchemeType::File && segment_start == 0 &&
                           is_windows_drive_letter(segment)) {
                    // 3. The first segment of a file URL that is a drive letter is normalised to "X:".
                    url.path[segment_start + 2] = ':';
                }
                segment_open = false;
                if (c == '?') {
                    url.has_query = true;
                    state = State::Query;
                } else if (c == '#') {
                    url.has_fragment = true;
                    state = State::Fragment;
                }
                break;
            }

            case State::OpaquePath: {
                // 1. Everything up to "?" or "#" is the path, encoded with the C0 control set.
                while (true) {
                    const std::ptrdiff_t run = p;
                    p = OpaquePathStops::find(in + p, in + n) - in;
                    url.path.append(in + run, static_cast<std::size_t>(p - run));
                    c = p < n ? static_cast<unsigned char>(in[p]) : k_eof;
                    if (c == k_eof || c == '?' || c == '#') break;
                    if (c == ' ') {
                        // 2. A space right before "?" or "#" is encoded, so that it survives.
                        const int next = p + 1 < n ? in[p + 1] : k_eof;
                        url.path.append(next == '?' || next == '#' ? "%20" : " ");
                    } else {
                        append_percent_encoded(url.path, static_cast<unsigned char>(c));
                    }
                    ++p;
                }
                if (c == '?') {
                    url.has_query = true;
                    state = State::Query;
                } else if (c == '#') {
                    url.has_fragment = true;
                    state = State::Fragment;
                }
                break;
            }

            case State::Query: {
                // 1. Up to "#", encoded with the query set (special URLs also encode "'").
                const std::ptrdiff_t start = p;
                const void* hash =
                    p < n ? std::memchr(in + p, '#', static_cast<std::size_t>(n - p)) : nullptr;
                p = hash != nullptr ? static_cast<const char*>(hash) - in : n;
                c = p < n ? '#' : k_eof;
                const std::string_view query(in + start, static_cast<std::size_t>(p - start));
                if (special()) {
                    append_encoded<SpecialQueryScanner>(url.query, query);
                } else {
                    append_encoded<QueryScanner>(url.query, query);
                }
                if (c == '#') {
                    url.has_fragment = true;
                    state = State::Fragment;
                }
                break;
            }

            case State::Fragment:
                // 1. The rest, encoded with the fragment set.
                if (p < n) {
                    append_encoded<FragmentScanner>(
                        url.fragment, std::string_view(in + p, static_cast<std::size_t>(n - p)));
                }
                p = n;
                break;
        }
        if (p >= n) break;
    }
    return serialize(url);
}

Url Parser::serialize(const Record& url) {
    Url u;
    // 1. Work out every offset first, then write the href in one buffer.
    const bool authority = url.host_kind != HostKind::None;
    const bool credentials = !url.username.empty() || !url.password.empty();
    const bool dot_prefix =
        !authority && !url.opaque_path && url.path.size() > 1 && url.path[0] == '/' && url.path[1] == '/';
    char port_text[5];
    std::size_t port_size = 0;
    if (authority && url.port >= 0) {
        for (unsigned v = static_cast<unsigned>(url.port);; v /= 10) {
            port_text[port_size++] = static_cast<char>('0' + v % 10);
            if (v < 10) break;
        }
    }
    std::size_t at = url.scheme.size();
    u.m_scheme_end = static_cast<std::uint32_t>(at);
    at += 1;
    if (authority) {
        // 2. An authority: "//", credentials if any, the host and the port.
        at += 2;
        u.m_username_start = static_cast<std::uint32_t>(at);
        at += url.username.size();
        u.m_username_end = u.m_password_start = u.m_password_end = static_cast<std::uint32_t>(at);
        if (!url.password.empty()) {
            u.m_password_start = static_cast<std::uint32_t>(at + 1);
            at += 1 + url.password.size();
            u.m_password_end = static_cast<std::uint32_t>(at);
        }
        if (credentials) at += 1;
        u.m_host_start = static_cast<std::uint32_t>(at);
        at += url.host.size();
        u.m_host_end = static_cast<std::uint32_t>(at);
        if (port_size != 0) {
            at += 1 + port_size;
            u.m_port = static_cast<std::uint16_t>(url.port);
        }
    } else {
        u.m_username_start = u.m_username_end = u.m_password_start = u.m_password_end =
            static_cast<std::uint32_t>(at);
        u.m_host_start = u.m_host_end = static_cast<std::uint32_t>(at);
        // 3. Without a host, a path that starts with an empty segment gets "/."
        // so that it cannot be read back as an authority.
        if (dot_prefix) at += 2;
    }
    u.m_pathname_start = static_cast<std::uint32_t>(at);
    at += url.path.size();
    if (url.has_query) {
        u.m_search_start = static_cast<std::uint32_t>(at);
        at += 1 + url.query.size();
    }
    if (url.has_fragment) {
        u.m_hash_start = static_cast<std::uint32_t>(at);
        at += 1 + url.fragment.size();
    }

    std::string& h = u.m_href;
    h.resize(at);
    char* out = h.data();
    auto put = [&out](std::string_view part) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    };
    put(url.scheme);
    *out++ = ':';
    if (authority) {
        put("//");
        put(url.username);
        if (!url.password.empty()) {
            *out++ = ':';
            put(url.password);
        }
        if (credentials) *out++ = '@';
        put(url.host);
        if (port_size != 0) {
            *out++ = ':';
            while (port_size != 0) *out++ = port_text[--port_size];
        }
    } else if (dot_prefix) {
        put("/.");
    }
    put(url.path);
    if (url.has_query) {
        *out++ = '?';
        put(url.query);
    }
    if (url.has_fragment) {
        *out++ = '#';
        put(url.fragment);
    }
    u.m_host_kind = url.host_kind;
    u.m_scheme_type = static_cast<std::uint8_t>(url.type);
    u.m_opaque_path = url.opaque_path;
    return u;
}

Result<Url> parse(std::string_view input, const Url* base) {
    return Parser::run(input, base);
}

Result<Url> parse(std::string_view input, std::string_view base) {
    auto base_url = Parser::run(base, nullptr);
    if (!base_url) return fail(std::move(base_url).error());
    return Parser::run(input, &*base_url);
}

}  // namespace shell::url
