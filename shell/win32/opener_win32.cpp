// The URL opener's launcher on Windows: the shell's default action for the
// URL's scheme.

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "shell/opener.h"
#include "win32_text.h"

namespace shell {

Result<void> platform_open_url(const std::string& url, const std::optional<std::string>& with) {
    // Without a program name the URL itself is the file to open; with one, the
    // program is started with the URL as its one argument.
    std::wstring file = win32::widen(with ? *with : url);
    std::wstring parameters;
    if (with) parameters = L"\"" + win32::widen(url) + L"\"";

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = 0;  // no flags: the shell may show its own prompts, and no process handle is returned
    info.hwnd = nullptr;
    info.lpVerb = nullptr;  // the default verb
    info.lpFile = file.c_str();
    info.lpParameters = with ? parameters.c_str() : nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return fail(win32::system_message(GetLastError()));
    return {};
}

}  // namespace shell
