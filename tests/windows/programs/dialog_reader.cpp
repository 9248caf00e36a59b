// Prints the controls of the open top-level window titled "Error", one a
// line: class name, a tab, and the text with line breaks written as \n.

#include <windows.h>

#include <cstdio>
#include <string>

#include "win32_text.h"

namespace {

BOOL CALLBACK print_control(HWND control, LPARAM) {
    wchar_t class_name[64]{};
    GetClassNameW(control, class_name, 64);
    int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    std::string line = shell::win32::narrow(class_name) + "\t";
    for (char c : shell::win32::narrow(text)) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("%s\n", line.c_str());
    return TRUE;
}

}  // namespace

int wmain() {
    HWND dialog = FindWindowW(nullptr, L"Error");
    if (!dialog) return 2;
    EnumChildWindows(dialog, print_control, 0);
    return 0;
}
