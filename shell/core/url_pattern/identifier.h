#pragma once

// Which code points may appear in a group name such as `:id`: the code points
// of script identifiers (ID_Start plus `$` and `_` first, ID_Continue plus `$`,
// ZWNJ and ZWJ after that).

#include <span>

namespace shell::url_pattern {

struct CodePointRange {
    char32_t low;
    char32_t high;
};

// Sorted, disjoint, inclusive; generated from the Unicode character database.
extern const std::span<const CodePointRange> k_id_start;
extern const std::span<const CodePointRange> k_id_continue;

// `first` selects the rule for the first code point of a name.
bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace shell::url_pattern
