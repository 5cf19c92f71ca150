// The system itself on Windows: the separators, starting a book and the
// browser, the ANSI code page.
// windows.h must come first: the other system headers build on it.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <stdexcept>
#include <string>

#include "platform/platform.hpp"
#include "platform/windows/text.hpp"

namespace platform {

char separator() {
    return '\\';
}
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

void start_process(const std::string& path) {
    std::wstring cmd = wide(rules::quote_windows_arg(path));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        throw std::runtime_error(system_message(GetLastError(), path));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

void open_browser(const std::string& url) {
    ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string to_ansi(const std::string& utf8) {
    std::wstring w = wide(utf8);
    if (w.empty()) return {};
    BOOL lost = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), (int)w.size(), nullptr, 0,
                                nullptr, &lost);
    if (n <= 0 || lost)
        throw std::runtime_error("the text cannot be written in the ANSI code page");
    std::string out(n, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), (int)w.size(), out.data(), n,
                        nullptr, &lost);
    return out;
}

}  // namespace platform
