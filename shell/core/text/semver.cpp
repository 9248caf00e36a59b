#include "shell/semver.h"

#include <algorithm>
#include <limits>

namespace shell {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_character(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// A numeric identifier: "0", or digits without a leading zero, within 64 bits.
Result<std::uint64_t> parse_numeric_identifier(std::string_view s, std::string_view what) {
    if (s.empty()) return fail(ErrorCode::InvalidInput, std::string(what) + " is empty");
    if (!all_digits(s))
        return fail(ErrorCode::InvalidInput,
                    std::string(what) + " \"" + std::string(s) + "\" is not a number");
    if (s.size() > 1 && s[0] == '0')
        return fail(ErrorCode::InvalidInput,
                    std::string(what) + " \"" + std::string(s) + "\" has a leading zero");
    std::uint64_t value = 0;
    for (char c : s) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return fail(ErrorCode::TooLarge,
                        std::string(what) + " \"" + std::string(s) + "\" does not fit in 64 bits");
        value = value * 10 + digit;
    }
    return value;
}

// Splits a dot-separated list; every identifier must be non-empty and use [0-9A-Za-z-].
Result<std::vector<std::string_view>> split_identifiers(std::string_view s, std::string_view what) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = s.find('.', start);
        std::string_view part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
        if (part.empty())
            return fail(ErrorCode::InvalidInput, std::string(what) + " has an empty identifier");
        if (!std::all_of(part.begin(), part.end(), is_identifier_character))
            return fail(ErrorCode::InvalidInput, std::string(what) + " identifier \"" + std::string(part) +
                                                     "\" has a character outside [0-9A-Za-z-]");
        parts.push_back(part);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    SemVer version;
    std::string_view rest = text;

    // <version core> [ "-" <pre-release> ] [ "+" <build> ]
    std::size_t plus = rest.find('+');
    if (plus != std::string_view::npos) {
        auto build = split_identifiers(rest.substr(plus + 1), "build metadata");
        if (!build) return fail(build.error());
        for (auto part : *build) version.m_build.emplace_back(part);
        rest = rest.substr(0, plus);
    }
    std::size_t hyphen = rest.find('-');
    if (hyphen != std::string_view::npos) {
        auto pre = split_identifiers(rest.substr(hyphen + 1), "pre-release");
        if (!pre) return fail(pre.error());
        for (auto part : *pre) {
            if (all_digits(part)) {
                auto number = parse_numeric_identifier(part, "pre-release identifier");
                if (!number) return fail(number.error());
                version.m_pre_release.emplace_back(*number);
            } else {
                version.m_pre_release.emplace_back(std::string(part));
            }
        }
        rest = rest.substr(0, hyphen);
    }

    std::uint64_t* fields[] = {&version.m_major, &version.m_minor, &version.m_patch};
    const char* names[] = {"major version", "minor version", "patch version"};
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = i < 2 ? rest.find('.') : std::string_view::npos;
        if (i < 2 && dot == std::string_view::npos) {
            std::string message = "\"";
            message.append(text).append("\" is not MAJOR.MINOR.PATCH");
            return fail(ErrorCode::InvalidInput, std::move(message));
        }
        auto number = parse_numeric_identifier(rest.substr(0, dot), names[i]);
        if (!number) return fail(number.error());
        *fields[i] = *number;
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    return version;
}

std::string SemVer::to_string() const {
    std::string text = std::to_string(m_major) + '.' + std::to_string(m_minor) + '.' + std::to_string(m_patch);
    for (std::size_t i = 0; i < m_pre_release.size(); ++i) {
        text += i == 0 ? '-' : '.';
        if (auto* number = std::get_if<std::uint64_t>(&m_pre_release[i]))
            text += std::to_string(*number);
        else
            text += std::get<std::string>(m_pre_release[i]);
    }
    for (std::size_t i = 0; i < m_build.size(); ++i) {
        text += i == 0 ? '+' : '.';
        text += m_build[i];
    }
    return text;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (auto c = a.m_major <=> b.m_major; c != 0) return c;
    if (auto c = a.m_minor <=> b.m_minor; c != 0) return c;
    if (auto c = a.m_patch <=> b.m_patch; c != 0) return c;
    // A version with a pre-release comes before the same version without one.
    if (a.m_pre_release.empty() || b.m_pre_release.empty())
        return a.m_pre_release.empty() <=> b.m_pre_release.empty();
    std::size_t common = std::min(a.m_pre_release.size(), b.m_pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto& x = a.m_pre_release[i];
        const auto& y = b.m_pre_release[i];
        // Numeric identifiers come before alphanumeric ones (variant index 0 < 1).
        if (x.index() != y.index()) return x.index() <=> y.index();
        if (x.index() == 0) {
            if (auto c = std::get<0>(x) <=> std::get<0>(y); c != 0) return c;
        } else {
            // ASCII order, byte by byte.
            if (auto c = std::get<1>(x).compare(std::get<1>(y)); c != 0)
                return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return a.m_pre_release.size() <=> b.m_pre_release.size();
}

bool SemVer::identical(const SemVer& other) const { return *this == other && m_build == other.m_build; }

}  // namespace shell
