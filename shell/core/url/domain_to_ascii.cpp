// The domain parser's domain-to-ASCII step.

#include "idna.h"
#include "percent_encode.h"
#include "url_internal.h"

namespace shell::url {

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    idna::Options options;
    options.check_hyphens = be_strict;
    options.use_std3_ascii_rules = be_strict;
    options.verify_dns_length = be_strict;
    std::string result;
    bool ascii = true;
    for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (be_strict) {
        // 1. Strict: Unicode ToASCII decides alone.
        auto strict = idna::to_ascii(domain, options);
        if (!strict) return strict;
        result = std::move(*strict);
    } else if (ascii) {
        // 2. An ASCII domain is only lower-cased, whatever ToASCII would say of it.
        result.reserve(domain.size());
        for (char c : domain) result.push_back(detail::ascii_lower(c));
    } else {
        auto processed = idna::to_ascii(domain, options);
        if (!processed) return processed;
        result = std::move(*processed);
    }
    // 3. The result must be non-empty and free of forbidden domain code points.
    if (result.empty()) return fail(ErrorCode::InvalidInput, "empty domain");
    for (char c : result) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
            return fail(ErrorCode::InvalidInput, "forbidden domain code point");
        }
    }
    return result;
}

}  // namespace shell::url
