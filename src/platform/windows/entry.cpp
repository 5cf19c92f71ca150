// The system's entry on Windows (built with -municode): the program's path and
// arguments arrive as wide text and go on as UTF-8, whatever the code page.
#include "platform/entry.hpp"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

bool has_handle(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// A window program started without a console has nowhere to write: its notes
// then go to NUL rather than failing the streams.
void quiet_missing_streams() {
    if (!has_handle(STD_OUTPUT_HANDLE)) std::freopen("NUL", "w", stdout);
    if (!has_handle(STD_ERROR_HANDLE)) std::freopen("NUL", "w", stderr);
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
    quiet_missing_streams();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(utf8(wargv[i]));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return program_main(argc, argv.data());
}
