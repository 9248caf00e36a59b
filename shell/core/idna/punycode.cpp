// Punycode (RFC 3492): the bootstring parameters, adapt, decode and encode.

#include "punycode.h"

#include <cstdint>

namespace shell::idna {

namespace {

constexpr std::uint32_t k_base = 36, k_tmin = 1, k_tmax = 26, k_skew = 38, k_damp = 700;
constexpr std::uint32_t k_initial_bias = 72, k_initial_n = 128;
constexpr std::uint32_t k_max = 0x7FFFFFFF;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
    delta = first_time ? delta / k_damp : delta / 2;
    delta += delta / num_points;
    std::uint32_t k = 0;
    while (delta > ((k_base - k_tmin) * k_tmax) / 2) {
        delta /= k_base - k_tmin;
        k += k_base;
    }
    return k + (k_base - k_tmin + 1) * delta / (delta + k_skew);
}

// The value of a Punycode digit: a-z (either case) are 0-25, 0-9 are 26-35.
int digit_value(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return c - '0' + 26;
    return -1;
}

char digit_char(std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return k_tmin;
    if (k >= bias + k_tmax) return k_tmax;
    return k - bias;
}

}  // namespace

bool punycode_decode(std::string_view input, std::u32string& out) {
    out.clear();
    // 1. The basic code points come before the last delimiter. The delimiter
    // itself is skipped only when at least one came before it: a leading "-"
    // with nothing before it is read as a digit, and fails.
    const auto delimiter = input.rfind('-');
    std::size_t in = 0;
    if (delimiter != std::string_view::npos && delimiter > 0) {
        for (std::size_t j = 0; j < delimiter; ++j) {
            if (static_cast<unsigned char>(input[j]) >= 0x80) return false;
            out.push_back(static_cast<unsigned char>(input[j]));
        }
        in = delimiter + 1;
    }
    // 2. Each delta is a generalized variable-length integer.
    std::uint32_t n = k_initial_n, bias = k_initial_bias, i = 0;
    while (in < input.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = k_base;; k += k_base) {
            if (in >= input.size()) return false;
            const int d = digit_value(input[in++]);
            if (d < 0) return false;
            const auto digit = static_cast<std::uint32_t>(d);
            if (digit > (k_max - i) / w) return false;
            i += digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (digit < t) break;
            if (w > k_max / (k_base - t)) return false;
            w *= k_base - t;
        }
        const auto length = static_cast<std::uint32_t>(out.size()) + 1;
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > k_max - n) return false;
        n += i / length;
        i %= length;
        // NOTE: code points outside Unicode, and surrogates, fail here rather than later.
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    return true;
}

bool punycode_encode(std::u32string_view input, std::string& out) {
    // 1. Copy the basic code points, then a delimiter if there were any.
    std::uint32_t basic = 0;
    for (char32_t c : input) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++basic;
        }
    }
    if (basic > 0) out.push_back('-');
    // 2. Encode the insertions of the others, smallest code point first.
    std::uint32_t n = k_initial_n, delta = 0, bias = k_initial_bias, h = basic;
    const auto length = static_cast<std::uint32_t>(input.size());
    while (h < length) {
        std::uint32_t m = k_max;
        for (char32_t c : input) {
            if (c >= n && c < m) m = c;
        }
        if ((m - n) > (k_max - delta) / (h + 1)) return false;
        delta += (m - n) * (h + 1);
        n = m;
        for (char32_t c : input) {
            if (c < n) {
                if (++delta == 0 || delta > k_max) return false;
            }
            if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = k_base;; k += k_base) {
                    const std::uint32_t t = threshold(k, bias);
                    if (q < t) break;
                    out.push_back(digit_char(t + (q - t) % (k_base - t)));
                    q = (q - t) / (k_base - t);
                }
                out.push_back(digit_char(q));
                bias = adapt(delta, h + 1, h == basic);
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    return true;
}

}  // namespace shell::idna
