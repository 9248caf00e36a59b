// Key material from the kernel's CSPRNG.

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "gtk_backend.h"

namespace shell::gtk {

Result<void> GtkBackend::random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("getrandom: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace shell::gtk
