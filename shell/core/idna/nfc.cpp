// Unicode Normalization Form C: full canonical decomposition, canonical
// ordering, then canonical composition (Hangul algorithmically).

#include "nfc.h"

#include "idna_tables.h"

namespace shell::idna {

namespace {

constexpr char32_t k_s_base = 0xAC00, k_l_base = 0x1100, k_v_base = 0x1161, k_t_base = 0x11A7;
constexpr char32_t k_l_count = 19, k_v_count = 21, k_t_count = 28;
constexpr char32_t k_n_count = k_v_count * k_t_count, k_s_count = k_l_count * k_n_count;

void decompose(char32_t cp, std::u32string& out) {
    // 1. Hangul syllables decompose by arithmetic.
    if (cp >= k_s_base && cp < k_s_base + k_s_count) {
        const char32_t s = cp - k_s_base;
        out.push_back(k_l_base + s / k_n_count);
        out.push_back(k_v_base + (s % k_n_count) / k_t_count);
        if (s % k_t_count != 0) out.push_back(k_t_base + s % k_t_count);
        return;
    }
    // 2. Others by the table, recursively.
    char32_t parts[2];
    const int n = tables::canonical_decomposition(cp, parts);
    if (n == 0) {
        out.push_back(cp);
        return;
    }
    decompose(parts[0], out);
    if (n == 2) decompose(parts[1], out);
}

char32_t compose_pair(char32_t a, char32_t b) {
    // 1. Hangul: L + V, and LV + T.
    if (a >= k_l_base && a < k_l_base + k_l_count && b >= k_v_base && b < k_v_base + k_v_count) {
        return k_s_base + ((a - k_l_base) * k_v_count + (b - k_v_base)) * k_t_count;
    }
    if (a >= k_s_base && a < k_s_base + k_s_count && (a - k_s_base) % k_t_count == 0 && b > k_t_base &&
        b < k_t_base + k_t_count) {
        return a + (b - k_t_base);
    }
    // 2. The primary composites of the table.
    return tables::primary_composite(a, b);
}

}  // namespace

void to_nfc(std::u32string& text) {
    // Text without a character that can change is already NFC (below U+0300
    // there is none).
    bool stable = true;
    for (char32_t c : text) stable = stable && !tables::nfc_may_change(c);
    if (stable) return;

    // 1. Decompose fully.
    thread_local std::u32string d;
    d.clear();
    for (char32_t c : text) decompose(c, d);

    // 2. Put each run of non-starters in canonical order (a stable insertion sort).
    for (std::size_t i = 1; i < d.size(); ++i) {
        const auto cc = tables::combining_class(d[i]);
        if (cc == 0) continue;
        std::size_t j = i;
        while (j > 0) {
            const auto prev = tables::combining_class(d[j - 1]);
            if (prev == 0 || prev <= cc) break;
            std::swap(d[j - 1], d[j]);
            --j;
        }
    }

    // 3. Compose each character with the last starter, unless it is blocked.
    text.clear();
    if (d.empty()) return;
    text.push_back(d[0]);
    std::size_t starter = 0;
    int last_class = tables::combining_class(d[0]) == 0 ? 0 : 256;
    for (std::size_t i = 1; i < d.size(); ++i) {
        const char32_t c = d[i];
        const int cc = tables::combining_class(c);
        if (last_class < cc || last_class == 0) {
            const char32_t composite = compose_pair(text[starter], c);
            if (composite != 0 && (last_class < cc || (last_class == 0 && starter + 1 == text.size()))) {
                text[starter] = composite;
                continue;
            }
        }
        if (cc == 0) starter = text.size();
        last_class = cc;
        text.push_back(c);
    }
}

bool is_nfc(const std::u32string& text) {
    std::u32string copy = text;
    to_nfc(copy);
    return copy == text;
}

}  // namespace shell::idna
