#pragma once

// Look-ups in the generated Unicode tables (idna_tables.cpp, made by
// tools/gen_idna_tables.py). Every table is a sorted list of ranges searched
// by binary search.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace shell::idna::tables {

extern const std::uint32_t k_idna_starts[];
extern const std::size_t k_idna_starts_size;
extern const std::uint32_t k_idna_values[];
extern const char32_t k_idna_pool[];
extern const std::uint32_t k_ccc[];
extern const std::size_t k_ccc_size;
extern const std::uint32_t k_bidi[];
extern const std::size_t k_bidi_size;
extern const std::uint32_t k_joining[];
extern const std::size_t k_joining_size;
extern const std::uint32_t k_marks[];
extern const std::size_t k_marks_size;
extern const std::uint32_t k_nfc_maybe[];
extern const std::size_t k_nfc_maybe_size;
extern const std::uint32_t k_decomposition_keys[];
extern const std::size_t k_decomposition_keys_size;
extern const std::uint32_t k_decomposition_first[];
extern const std::uint32_t k_decomposition_second[];
extern const std::uint64_t k_composition_keys[];
extern const std::size_t k_composition_keys_size;
extern const std::uint32_t k_composition_values[];

// The status of a code point in the UTS #46 mapping table.
enum class Status : std::uint8_t { Valid, Deviation, Ignored, Mapped, Disallowed, MappedDelta };

enum class Bidi : std::uint8_t { L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM, Other };
enum class Joining : std::uint8_t { U, L, R, D, T, C };

struct Mapping {
    Status status;
    const char32_t* data;  // for Mapped
    std::uint32_t size;
    char32_t single;  // for MappedDelta
};

inline Mapping idna_mapping(char32_t cp) {
    const auto* end = k_idna_starts + k_idna_starts_size;
    const auto i = static_cast<std::size_t>(
                       std::upper_bound(k_idna_starts, end, static_cast<std::uint32_t>(cp)) - k_idna_starts) -
                   1;
    const std::uint32_t v = k_idna_values[i];
    const auto status = static_cast<Status>(v >> 29);
    if (status == Status::Mapped) return {Status::Mapped, k_idna_pool + (v & 0xFFFF), (v >> 16) & 0x1F, 0};
    if (status == Status::MappedDelta) {
        // A 24-bit signed offset from the code point.
        const auto delta = static_cast<std::int32_t>(v << 8) >> 8;
        return {Status::MappedDelta, nullptr, 1,
                static_cast<char32_t>(static_cast<std::int32_t>(cp) + delta)};
    }
    return {status, nullptr, 0, 0};
}

// Packed property ranges: start << 11 | value.
inline std::uint32_t packed_lookup(const std::uint32_t* table, std::size_t size, char32_t cp) {
    const std::uint32_t key = (static_cast<std::uint32_t>(cp) << 11) | 0x7FF;
    const auto* it = std::upper_bound(table, table + size, key);
    return *(it - 1) & 0x7FF;
}

inline std::uint8_t combining_class(char32_t cp) {
    if (cp < 0x300) return 0;
    return static_cast<std::uint8_t>(packed_lookup(k_ccc, k_ccc_size, cp));
}
inline Bidi bidi_class(char32_t cp) {
    return static_cast<Bidi>(packed_lookup(k_bidi, k_bidi_size, cp));
}
inline Joining joining_type(char32_t cp) {
    return static_cast<Joining>(packed_lookup(k_joining, k_joining_size, cp));
}
inline bool is_mark(char32_t cp) {
    return cp >= 0x300 && packed_lookup(k_marks, k_marks_size, cp) != 0;
}

// False for a code point that cannot make NFC differ from its input (see
// tools/gen_idna_tables.py).
inline bool nfc_may_change(char32_t cp) {
    return cp >= 0x300 && packed_lookup(k_nfc_maybe, k_nfc_maybe_size, cp) != 0;
}

// The one-level canonical decomposition of `cp`: 0, 1 or 2 code points.
inline int canonical_decomposition(char32_t cp, char32_t out[2]) {
    const auto* end = k_decomposition_keys + k_decomposition_keys_size;
    const auto* it = std::lower_bound(k_decomposition_keys, end, static_cast<std::uint32_t>(cp));
    if (it == end || *it != cp) return 0;
    const auto i = static_cast<std::size_t>(it - k_decomposition_keys);
    out[0] = k_decomposition_first[i];
    out[1] = k_decomposition_second[i];
    return out[1] == 0 ? 1 : 2;
}

// The primary composite of `a` and `b`, or 0.
inline char32_t primary_composite(char32_t a, char32_t b) {
    const std::uint64_t key = (static_cast<std::uint64_t>(a) << 21) | b;
    const auto* end = k_composition_keys + k_composition_keys_size;
    const auto* it = std::lower_bound(k_composition_keys, end, key);
    if (it == end || *it != key) return 0;
    return k_composition_values[it - k_composition_keys];
}

}  // namespace shell::idna::tables
