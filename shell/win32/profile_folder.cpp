#include "profile_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "win32_text.h"

namespace shell::win32 {

std::wstring profile_folder(std::string_view identifier) {
    wchar_t* local = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)) && local && *local)
        folder = std::wstring(local) + L"\\" + widen(identifier);
    CoTaskMemFree(local);
    return folder;
}

}  // namespace shell::win32
