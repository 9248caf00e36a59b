#pragma once

// Semantic Versioning 2.0.0: parse, text form and precedence.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/result.h"

namespace shell {

class SemVer {
public:
    // A pre-release identifier is numeric or alphanumeric; they order differently.
    using Identifier = std::variant<std::uint64_t, std::string>;

    static Result<SemVer> parse(std::string_view text);

    std::uint64_t major() const { return m_major; }
    std::uint64_t minor() const { return m_minor; }
    std::uint64_t patch() const { return m_patch; }
    const std::vector<Identifier>& pre_release() const { return m_pre_release; }
    const std::vector<std::string>& build() const { return m_build; }

    std::string to_string() const;

    // Precedence: build metadata does not count.
    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
    // Equal in every field, build metadata included.
    bool identical(const SemVer& other) const;

private:
    std::uint64_t m_major = 0;
    std::uint64_t m_minor = 0;
    std::uint64_t m_patch = 0;
    std::vector<Identifier> m_pre_release;
    std::vector<std::string> m_build;
};

}  // namespace shell
