// The URL opener's launcher on Windows: the shell's default action for the
// URL's scheme.

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "shell/platform.h"
#include "win32_text.h"

namespace shell {

namespace {

// The older error report of ShellExecute, for a call that failed without
// setting the thread's last error (Wine does that).
DWORD error_of_instance(HINSTANCE instance) {
    switch (reinterpret_cast<INT_PTR>(instance)) {
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    default: return ERROR_NO_ASSOCIATION;
    }
}

}  // namespace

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
    if (!ShellExecuteExW(&info)) {
        DWORD error = GetLastError();
        if (error == ERROR_SUCCESS) error = error_of_instance(info.hInstApp);
        return fail(win32::system_message(error));
    }
    return {};
}

}  // namespace shell
