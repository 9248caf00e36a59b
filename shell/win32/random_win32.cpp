// Key material from the system's CSPRNG.

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <string>

#include "win32_backend.h"
#include "win32_text.h"

namespace shell::win32 {

Result<void> Win32Backend::random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, std::numeric_limits<ULONG>::max()));
        NTSTATUS status = BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) return fail("BCryptGenRandom: " + win32::system_message(static_cast<unsigned long>(status)));
        filled += chunk;
    }
    return {};
}

}  // namespace shell::win32
