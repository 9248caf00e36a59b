// The host parser: domains, IPv4 and IPv6 addresses, opaque hosts, and their
// serialisers.

#include <array>
#include <cstdint>

#include "percent_encode.h"
#include "url_internal.h"

namespace shell::url {
namespace detail {

namespace {

constexpr ByteSet make_forbidden(bool domain) {
    ByteSet t{};
    for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) t[static_cast<unsigned char>(c)] = true;
    if (domain) {
        for (int b = 0; b < 0x20; ++b) t[b] = true;
        t['%'] = true;
        t[0x7F] = true;
    }
    return t;
}
constexpr ByteSet k_forbidden_host = make_forbidden(false);
constexpr ByteSet k_forbidden_domain = make_forbidden(true);

// The bytes of a domain, for its one-pass fast path: 0 for a byte that is
// only lower-cased, k_forbidden, or k_slow for "%" and non-ASCII bytes.
constexpr std::uint8_t k_forbidden = 1, k_slow = 2;
constexpr std::array<std::uint8_t, 256> k_domain_bytes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x80 || b == '%') {
            t[static_cast<std::size_t>(b)] = k_slow;
        } else if (k_forbidden_domain[static_cast<std::size_t>(b)]) {
            t[static_cast<std::size_t>(b)] = k_forbidden;
        }
    }
    return t;
}();
constexpr std::array<std::uint8_t, 256> k_ascii_lower = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    return t;
}();

// The IPv4 number parser. Values too large for any address saturate at 2^40,
// which every caller rejects.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    int radix = 10;
    // 1. A "0x" or "0X" prefix means hexadecimal; another leading 0 means octal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 2. What is left may be empty: that is zero.
    if (input.empty()) return 0;
    constexpr std::uint64_t k_saturated = std::uint64_t{1} << 40;
    std::uint64_t value = 0;
    for (char c : input) {
        int digit;
        if (radix == 16) {
            if (!is_ascii_hex(c)) return std::nullopt;
            digit = hex_value(c);
        } else {
            if (c < '0' || c >= '0' + radix) return std::nullopt;
            digit = c - '0';
        }
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > k_saturated) value = k_saturated;
    }
    return value;
}

}  // namespace

// The ends-in-a-number checker.
bool ends_in_a_number(std::string_view input) {
    // 1. Split on "." and drop one trailing empty part.
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    const auto dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // 2. A last part of only digits ends in a number.
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_ascii_digit(c);
        if (digits) return true;
    }
    // 3. So does one that parses as an IPv4 number ("0x" and hex digits).
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           parse_ipv4_number(last).has_value();
}

// The IPv4 parser.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    // 1. Split on "."; a trailing empty part is dropped when there are others.
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const auto dot = input.find('.', start);
        const auto part =
            input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // 2. More than four parts fail.
        if (count == 4) return std::nullopt;
        const auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers[count++] = *n;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // 3. Every part but the last must fit a byte; the last fills what is left.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
    for (int i = 3; i >= 0; --i) {
        const unsigned byte = (address >> (8 * i)) & 0xFF;
        if (byte >= 100) out.push_back(static_cast<char>('0' + byte / 100));
        if (byte >= 10) out.push_back(static_cast<char>('0' + byte / 10 % 10));
        out.push_back(static_cast<char>('0' + byte % 10));
        if (i != 0) out.push_back('.');
    }
}

using Ipv6 = std::array<std::uint16_t, 8>;

// The IPv6 parser, on the text between the brackets.
std::optional<Ipv6> parse_ipv6(std::string_view input) {
    Ipv6 address{};
    int piece_index = 0;
    int compress = -1;
    std::size_t p = 0;
    const std::size_t n = input.size();
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
    // 1. A leading ":" must be "::".
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece_index;
    }
    // 2. Read pieces until the end.
    while (at(p) != -1) {
        if (piece_index == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // 3. An embedded IPv4 address fills the last two pieces.
            if (length == 0) return std::nullopt;
            p -= static_cast<std::size_t>(length);
            if (piece_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
                while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(
                    address[static_cast<std::size_t>(piece_index)] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // 4. Move the pieces after "::" to the end.
    if (compress != -1) {
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[static_cast<std::size_t>(piece_index)],
                      address[static_cast<std::size_t>(compress + swaps - 1)]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

// The IPv6 serializer, without the brackets.
void serialize_ipv6(const Ipv6& address, std::string& out) {
    // 1. Find the first longest run of two or more zero pieces.
    int longest_index = -1, longest_size = 1, found_index = -1, found_size = 0;
    for (int i = 0; i < 8; ++i) {
        if (address[static_cast<std::size_t>(i)] != 0) {
            if (found_size > longest_size) {
                longest_index = found_index;
                longest_size = found_size;
            }
            found_index = -1;
            found_size = 0;
        } else {
            if (found_index == -1) found_index = i;
            ++found_size;
        }
    }
    if (found_size > longest_size) longest_index = found_index;
    // 2. Write the pieces, the run as "::".
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        const unsigned piece = address[static_cast<std::size_t>(i)];
        if (ignore0 && piece == 0) continue;
        ignore0 = false;
        if (longest_index == i) {
            out.append(i == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out.push_back("0123456789abcdef"[digit]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
}

// The opaque-host parser.
Result<HostKind> parse_opaque_host(std::string_view input, std::string& out) {
    // 1. A forbidden host code point fails.
    for (char c : input) {
        if (k_forbidden_host[static_cast<unsigned char>(c)])
            return fail(ErrorCode::InvalidInput, "forbidden host code point in opaque host");
    }
    // 2. Percent-encode with the C0 control set.
    append_encoded<C0ControlScanner>(out, input);
    return input.empty() ? HostKind::Empty : HostKind::Opaque;
}

Result<HostKind> parse_host_into(std::string_view input, bool is_opaque, std::string& out) {
    // 1. A bracketed host is an IPv6 address.
    if (!input.empty() && input[0] == '[') {
        if (input.size() < 2 || input.back() != ']')
            return fail(ErrorCode::InvalidInput, "unclosed IPv6 address");
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return fail(ErrorCode::InvalidInput, "invalid IPv6 address");
        out.push_back('[');
        serialize_ipv6(*address, out);
        out.push_back(']');
        return HostKind::Ipv6;
    }
    // 2. Hosts of URLs that are not special are opaque.
    if (is_opaque) return parse_opaque_host(input, out);
    if (input.empty()) return fail(ErrorCode::InvalidInput, "empty host");

    // 3. Percent-decode, then UTF-8 decode; bytes that are not UTF-8 would
    // become U+FFFD, which domain to ASCII refuses, so they fail here.
    const std::size_t start = out.size();
    // The common case first: ASCII without "%", lower-cased in one pass.
    out.resize(start + input.size());
    char* dst = out.data() + start;
    // A forbidden byte fails only once the rest is known to be ASCII without
    // "%": mapping and normalisation may still turn it into an allowed code
    // point ("<" and a combining long solidus overlay compose to U+226E).
    std::size_t i = 0;
    bool forbidden = false;
    for (; i < input.size(); ++i) {
        const auto b = static_cast<unsigned char>(input[i]);
        const std::uint8_t cls = k_domain_bytes[b];
        if (cls != 0) {
            if (cls != k_forbidden) break;  // "%" or a byte of a multi-byte sequence
            forbidden = true;
        }
        dst[i] = static_cast<char>(k_ascii_lower[b]);
    }
    if (i == input.size() && forbidden) {
        out.resize(start);
        return fail(ErrorCode::InvalidInput, "forbidden domain code point");
    }
    if (i != input.size()) {
        out.resize(start);
        std::string decoded;
        std::string_view domain = input;
        bool ascii = true;
        if (input.find('%') != std::string_view::npos) {
            percent_decode(input, decoded);
            domain = decoded;
        }
        for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (!ascii && !is_valid_utf8(domain))
            return fail(ErrorCode::InvalidInput, "host is not UTF-8 after percent-decoding");
        // 4. Domain to ASCII; ASCII input is only lower-cased.
        auto ascii_domain = domain_to_ascii(domain, false);
        if (!ascii_domain) return fail(ascii_domain.error());
        out.append(*ascii_domain);
    }

    // 5. A domain that ends in a number is an IPv4 address.
    const std::string_view result(out.data() + start, out.size() - start);
    if (ends_in_a_number(result)) {
        const auto ipv4 = parse_ipv4(result);
        out.resize(start);
        if (!ipv4) return fail(ErrorCode::InvalidInput, "invalid IPv4 address");
        serialize_ipv4(*ipv4, out);
        return HostKind::Ipv4;
    }
    return HostKind::Domain;
}

}  // namespace detail

Result<std::string> parse_host(std::string_view input, OpaqueHost opaque) {
    std::string out;
    auto kind = detail::parse_host_into(input, opaque == OpaqueHost::Yes, out);
    if (!kind) return fail(std::move(kind).error());
    return out;
}

}  // namespace shell::url
