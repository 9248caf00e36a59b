#pragma once

// Text conversions and system error texts for the Windows backend.

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::win32 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's description of an error code (GetLastError, an HRESULT),
// without the trailing line break; a hexadecimal code when it has none.
std::string system_message(unsigned long code);

// `fail(what + ": " + system text)` for the calling thread's last error.
Unexpected<Error> fail_with_last_error(std::string_view what);

}  // namespace shell::win32
