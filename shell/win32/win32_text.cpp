/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into readable messages.
 * Both conversions measure first and then fill a string of that exact size. The error helpers
 * build on them: system_message narrows the system's text, and fail_with_last_error wraps it in an
 * Error.
 */
#include "win32_text.h"

#include <windows.h>

#include <cstdio>

namespace shell::win32 {

std::wstring widen(std::string_view utf8) {
    // The API rejects a length of zero, so empty input returns early.
    if (utf8.empty()) return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), length, nullptr,
                        nullptr);
    return out;
}

std::string system_message(unsigned long code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree below. Inserts are ignored because there are no arguments to fill placeholders
    // such as %1.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length && text) {
        std::wstring_view view(text, length);
        while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' || view.back() == L' '))
            view.remove_suffix(1);
        message = narrow(view);
    }
    if (text) LocalFree(text);
    if (message.empty()) {
        char buffer[32];
        // EngineFailure::text recognizes this "error 0x" prefix, so keep the two in step.
        std::snprintf(buffer, sizeof buffer, "error 0x%08lX", code);
        message = buffer;
    }
    return message;
}

Unexpected<Error> fail_with_last_error(std::string_view what) {
    // Read first, because building the message can itself change the thread's last error.
    DWORD code = GetLastError();
    return fail(std::string(what) + ": " + system_message(code));
}

}  // namespace shell::win32
