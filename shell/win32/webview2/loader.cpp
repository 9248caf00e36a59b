// The WebView2 loader of our own; see loader.h for the search order.

#include "webview2/loader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "win32_text.h"

namespace shell::win32::webview2 {

namespace {

constexpr const wchar_t* k_loader_dll = L"WebView2Loader.dll";
constexpr const char* k_loader_entry = "CreateCoreWebView2EnvironmentWithOptions";
constexpr const char* k_client_entry = "CreateWebViewEnvironmentWithOptionsInternal";
// The trailing backslash lets a channel id from k_channels be appended directly to form the full
// key.
constexpr const wchar_t* k_client_state_key = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";

// The release channels' client ids, in the default search order.
constexpr std::array<const wchar_t*, 4> k_channels{
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};

// The first call, with no buffer, returns the size including the terminator; the second returns
// the length without it, and the resize cuts the string to that. For the value "1" these are 2 and
// 1. An unset variable and an empty one both give nullopt, so callers treat an empty variable as
// not set.
std::optional<std::wstring> environment_variable(const wchar_t* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(size);
    if (value.empty()) return std::nullopt;
    return value;
}

// The result has no trailing separator and is empty when the path cannot be read.
std::wstring executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut off and the returned length equals the buffer size, so
        // only a smaller length proves the path is whole. Otherwise the buffer doubles, from 260
        // to 520 to 1040 characters, and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A folder of that name does not count, and neither does a path whose attributes cannot be read
// for whatever reason.
bool file_exists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing key, a missing value, a value that is not REG_SZ and an empty string all give nullopt,
// so the caller simply moves on to its next candidate.
std::optional<std::wstring> registry_string(HKEY root, const std::wstring& key, const wchar_t* value) {
    // The runtime's updater writes its keys in the 32-bit view.
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::wstring> text;
    DWORD bytes = 0;
    if (RegGetValueW(opened, nullptr, value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS &&
        bytes) {
        // The size is in bytes and includes the terminator: a text of 10 characters reports 22
        // bytes, which makes 11 wide characters here.
        std::wstring read(bytes / sizeof(wchar_t), L'\0');
        if (RegGetValueW(opened, nullptr, value, RRF_RT_REG_SZ, nullptr, read.data(), &bytes) ==
            ERROR_SUCCESS) {
            // The second call stores the size it really copied. Trailing nulls must go because
            // callers append to this text: a null left in the middle would end the path early once
            // it is passed on through c_str().
            read.resize(bytes / sizeof(wchar_t));
            while (!read.empty() && read.back() == L'\0') read.pop_back();
            if (!read.empty()) text = std::move(read);
        }
    }
    // There is no return between opening the key and this line, so the handle is closed whether or
    // not a text was read.
    RegCloseKey(opened);
    return text;
}

// The installed runtime's versioned folder: the first channel with one.
std::optional<std::wstring> installed_runtime_folder() {
    // A copy, because the constant array cannot be reversed in place.
    std::vector<const wchar_t*> channels(k_channels.begin(), k_channels.end());
    auto preference = environment_variable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
    // Only the exact text "1" reverses the order, to canary, dev, beta, stable; other values keep
    // the default.
    if (preference && *preference == L"1") std::reverse(channels.begin(), channels.end());
    for (const wchar_t* channel : channels) {
        std::wstring key = std::wstring(k_client_state_key) + channel;
        // Both roots are tried for one channel before the next channel, so a stable runtime
        // registered for the machine wins over a beta registered for the user. The folder is
        // returned as registered; create_environment checks that the client library is in it.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            if (auto folder = registry_string(root, key, L"EBWebView")) return folder;
        }
    }
    return std::nullopt;
}

EngineFailure failure(HRESULT code, std::string reason) {
    return EngineFailure{code, std::move(reason)};
}

EngineResult<void> call_loader_dll(const std::wstring& path, const std::wstring& user_data_folder,
                                   ICoreWebView2EnvironmentOptions* options,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // With this flag the DLL's own dependencies are looked up from its folder rather than the
    // executable's, which needs a full path. The module is not freed after a successful start,
    // since creation can still be going on when this returns.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return std::unexpected(failure(HRESULT_FROM_WIN32(GetLastError()), "cannot load " + narrow(path)));
    // The step through void (*)() avoids the compiler's warning about casting between unrelated
    // function types. Nothing checks the signature, so the alias must match the exported function.
    auto create = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, k_loader_entry)));
    if (!create)
        return std::unexpected(failure(HRESULT_FROM_WIN32(GetLastError()),
                                       narrow(path) + " has no entry point " + k_loader_entry));
    // The null first argument leaves finding the runtime to the loader. Success means only that
    // creation has started; the handler gets the outcome.
    HRESULT result =
        create(nullptr, user_data_folder.empty() ? nullptr : user_data_folder.c_str(), options, handler);
    if (FAILED(result)) return std::unexpected(failure(result, "the WebView2 loader failed"));
    return {};
}

}  // namespace

std::string EngineFailure::text() const {
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "0x%08lX", static_cast<unsigned long>(code));
    // The prefix tested below is the fallback format of system_message, so the two must change
    // together. Without the test the number would appear twice in the text.
    std::string message = system_message(static_cast<unsigned long>(code));
    // Codes the system has no text for come back as their number.
    if (message.rfind("error 0x", 0) == 0) return reason + " (" + code_text + ")";
    return reason + ": " + message + " (" + code_text + ")";
}

std::wstring client_library_path(std::wstring_view runtime_folder) {
    std::wstring path(runtime_folder);
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

EngineResult<void> create_environment(const std::wstring& user_data_folder,
                                      ICoreWebView2EnvironmentOptions* options,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // A deployment that ships Microsoft's loader gets it; it reads the
    // environment variables itself.
    std::wstring beside = executable_folder() + L"\\" + k_loader_dll;
    if (file_exists(beside)) return call_loader_dll(beside, user_data_folder, options, handler);

    // From here on the environment variables are read by this function, and a set variable wins
    // over what the caller passed.
    std::wstring data_folder = environment_variable(L"WEBVIEW2_USER_DATA_FOLDER").value_or(user_data_folder);
    if (auto arguments = environment_variable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"))
        options->put_AdditionalBrowserArguments(arguments->c_str());

    // The client library is told which kind of folder it was loaded from, so this value must
    // change together with the source of the folder.
    int runtime_type = k_runtime_fixed_folder;
    // A folder named by the variable is final: if it holds no client library the call fails below,
    // with no fallback to the installed runtime.
    auto folder = environment_variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    if (!folder) {
        runtime_type = k_runtime_installed;
        folder = installed_runtime_folder();
        if (!folder)
            return std::unexpected(failure(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                                           "no WebView2 runtime folder is registered"));
    }

    std::wstring library = client_library_path(*folder);
    if (!file_exists(library))
        return std::unexpected(failure(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                                       "the WebView2 runtime has no client library " + narrow(library)));
    // The library stays loaded for the rest of the run: the environment lives in it.
    HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return std::unexpected(failure(HRESULT_FROM_WIN32(GetLastError()),
                                       "cannot load the WebView2 client library " + narrow(library)));
    // The entry point is undocumented, so only the alias describes its parameters, and a mismatch
    // would not show at build time.
    auto create = reinterpret_cast<CreateEnvironmentInternalFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, k_client_entry)));
    if (!create)
        return std::unexpected(failure(
            HRESULT_FROM_WIN32(GetLastError()),
            "the WebView2 client library " + narrow(library) + " has no entry point " + k_client_entry));
    HRESULT result =
        create(true, runtime_type, data_folder.empty() ? nullptr : data_folder.c_str(), options, handler);
    if (FAILED(result)) return std::unexpected(failure(result, "the WebView2 runtime did not start"));
    return {};
}

}  // namespace shell::win32::webview2
