/*
 * Tests one code point against the name rules, looking it up in sorted range tables by binary
 * search.
 */
#include "identifier.h"

#include <algorithm>

namespace shell::url_pattern {

namespace {

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
    // Finds the first range starting above c, so only the range before it can hold c.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](char32_t value, const CodePointRange& r) { return value < r.low; });
    return it != ranges.begin() && c <= std::prev(it)->high;
}

}  // namespace

bool is_valid_name_code_point(char32_t c, bool first) {
    if (c == U'$') return true;
    if (first) return c == U'_' || in_ranges(k_id_start, c);
    return c == 0x200C || c == 0x200D || in_ranges(k_id_continue, c);
}

}  // namespace shell::url_pattern
