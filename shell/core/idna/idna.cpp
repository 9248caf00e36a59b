// Placeholder until the tables land: only ASCII domains.
#include "idna.h"

namespace shell::idna {
Result<std::string> to_ascii(std::string_view domain, const Options&) {
    for (char c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) return fail("IDNA not available yet");
    }
    std::string out(domain);
    for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    return out;
}
}  // namespace shell::idna
