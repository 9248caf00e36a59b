#pragma once

// The part list: what a parsed pattern string says must appear in a
// component, in order, and the options that shape how it is read.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/result.h"

namespace shell::url_pattern {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };

enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
    PartType type = PartType::FixedText;
    // The fixed text, or the regular expression of a Regexp part; empty for wildcards.
    std::string value;
    Modifier modifier = Modifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

using PartList = std::vector<Part>;

struct CompileOptions {
    // One ASCII code point or empty: where a segment wildcard stops.
    std::string delimiter;
    // One ASCII code point or empty: taken as a group's automatic prefix.
    std::string prefix;
    bool ignore_case = false;
};

inline const CompileOptions k_default_options{"", "", false};
inline const CompileOptions k_hostname_options{".", "", false};
inline const CompileOptions k_pathname_options{"/", "/", false};

// Validates and encodes one piece of fixed text of a pattern.
using EncodingCallback = Result<std::string> (*)(std::string_view);

inline constexpr std::string_view k_full_wildcard_regexp_value = ".*";

// "[^" + delimiter + "]+?"
std::string generate_segment_wildcard_regexp(const CompileOptions& options);
std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);
std::string_view modifier_to_string(Modifier modifier);

Result<PartList> parse_pattern_string(std::string_view input, const CompileOptions& options,
                                      EncodingCallback encoding_callback);

// The regular expression (ECMAScript syntax) and the group names, in capture order.
std::pair<std::string, std::vector<std::string>> generate_regular_expression_and_name_list(
    const PartList& parts, const CompileOptions& options);

std::string generate_pattern_string(const PartList& parts, const CompileOptions& options);

}  // namespace shell::url_pattern
