// A scheme handler that records how it was started: appends its argument
// count and arguments (UTF-8, tab-separated) as one line to the file named by
// MIRODEL_CAPTURE_FILE.

#include <windows.h>

#include <cstdio>
#include <string>

#include "win32_text.h"

int wmain(int argc, wchar_t** argv) {
    const wchar_t* path = _wgetenv(L"MIRODEL_CAPTURE_FILE");
    if (!path) return 2;
    std::string line = std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) line += "\t" + shell::win32::narrow(argv[i]);
    line += "\n";
    FILE* file = _wfopen(path, L"ab");
    if (!file) return 3;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
    return 0;
}
