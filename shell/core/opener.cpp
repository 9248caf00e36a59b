#include "shell/opener.h"

namespace shell {

// The backend's launcher is linked in with the executable; the core only names it.
UrlOpener::UrlOpener() : m_launcher(platform_open_url) {}

}  // namespace shell
