// Prints the visible top-level windows and their controls, in UTF-8: a line
// "window\t<title>" for each window, then "\t<class>\t<text>" for each of its
// controls, line breaks in texts written as \n.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), bytes,
                            nullptr, nullptr);
    std::string escaped;
    for (char c : out) {
        if (c == '\r') continue;
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return escaped;
}

std::wstring text_of(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
    if (!IsWindowVisible(control)) return TRUE;
    wchar_t class_name[64]{};
    GetClassNameW(control, class_name, 64);
    std::printf("\t%s\t%s\n", utf8(class_name).c_str(), utf8(text_of(control)).c_str());
    return TRUE;
}

BOOL CALLBACK print_window(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    std::printf("window\t%s\n", utf8(text_of(window)).c_str());
    EnumChildWindows(window, print_control, 0);
    return TRUE;
}

}  // namespace

int wmain() {
    EnumWindows(print_window, 0);
    return 0;
}
