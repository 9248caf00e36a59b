// Prints what a shell link points to, as the shell itself reads it, one item
// a line in UTF-8: "target <path of its item list>", "path <its stored
// path>", "working <folder>", "icon <file>,<index>".
//   shortcut_probe FILE.lnk

// windows.h first: the shell headers build on it.
#include <windows.h>

#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(bytes) - 1);
    return out;
}

int fail(const char* what, HRESULT result) {
    std::fprintf(stderr, "%s failed: 0x%08lx\n", what, static_cast<unsigned long>(result));
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shortcut_probe FILE.lnk\n");
        return 2;
    }
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) return fail("CoInitializeEx", result);
    IShellLinkW* link = nullptr;
    result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link));
    if (FAILED(result)) return fail("CoCreateInstance", result);
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(result)) return fail("QueryInterface", result);
    result = file->Load(argv[1], STGM_READ);
    if (FAILED(result)) return fail("IPersistFile::Load", result);

    PIDLIST_ABSOLUTE items = nullptr;
    wchar_t target[MAX_PATH]{};
    if (FAILED(result = link->GetIDList(&items))) return fail("GetIDList", result);
    if (!items || !SHGetPathFromIDListW(items, target)) return fail("SHGetPathFromIDListW", E_FAIL);
    CoTaskMemFree(items);
    wchar_t path[MAX_PATH]{};
    wchar_t working[MAX_PATH]{};
    wchar_t icon[MAX_PATH]{};
    int index = -1;
    if (FAILED(result = link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) return fail("GetPath", result);
    if (FAILED(result = link->GetWorkingDirectory(working, MAX_PATH)))
        return fail("GetWorkingDirectory", result);
    if (FAILED(result = link->GetIconLocation(icon, MAX_PATH, &index)))
        return fail("GetIconLocation", result);
    std::printf("target %s\npath %s\nworking %s\nicon %s,%d\n", utf8(target).c_str(), utf8(path).c_str(),
                utf8(working).c_str(), utf8(icon).c_str(), index);
    file->Release();
    link->Release();
    CoUninitialize();
    return 0;
}
