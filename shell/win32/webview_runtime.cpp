#include "webview_runtime.h"

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <string_view>

#include "shell/platform.h"
#include "win32_text.h"

namespace shell::win32 {

namespace {

constexpr std::wstring_view k_client_key = L"\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct ClientKey {
    HKEY root;
    std::wstring_view software;
};

// In the order the runtime's loader looks: machine-wide (32-bit view, then
// 64-bit view), then the current user.
const std::array<ClientKey, 3> k_client_keys{{
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node"},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE"},
    {HKEY_CURRENT_USER, L"Software"},
}};

std::optional<std::wstring> read_string(HKEY root, const std::wstring& key, const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

constexpr const wchar_t* k_download_page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

HRESULT CALLBACK dialog_callback(HWND, UINT message, WPARAM, LPARAM lparam, LONG_PTR) {
    if (message == TDN_HYPERLINK_CLICKED) {
        // The link goes to the default browser; if that fails there is nothing
        // better to offer than the dialog that is still open.
        (void)platform_open_url(narrow(reinterpret_cast<const wchar_t*>(lparam)), std::nullopt);
    }
    return S_OK;
}

}  // namespace

std::optional<std::wstring> installed_runtime_version() {
    for (auto& client : k_client_keys) {
        auto version = read_string(client.root, std::wstring(client.software) + std::wstring(k_client_key), L"pv");
        if (version && !version->empty() && *version != L"0.0.0.0") return version;
    }
    return std::nullopt;
}

void show_missing_runtime_dialog() {
    std::wstring content = L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <a href=\"";
    content += k_download_page;
    content += L"\">";
    content += k_download_page;
    content += L"</a>\n\nYou may have it installed on another user account, but it is not available for this one.";

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hInstance = GetModuleHandleW(nullptr);
    // Cancellation lets the close button, Escape and Alt+F4 dismiss a dialog
    // that has no Cancel button.
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = dialog_callback;
    // Whichever way it ends, the build fails next.
    (void)TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace shell::win32
