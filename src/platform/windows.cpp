// windows.h must come first: the other system headers build on it.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

namespace platform {

char separator() {
    return '\\';
}
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

void start_process(const std::string& path) {
    // With no application name given, CreateProcessW takes the program from the first word of the
    // command line, so a path with spaces has to be quoted. It may also write into that buffer,
    // hence the modifiable string.
    std::wstring cmd = wide(rules::quote_windows_arg(path));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        throw std::runtime_error(system_message(GetLastError()));
    // Closing the handles does not end the child; held open, they would keep its process object
    // alive after it exits.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

void open_browser(const std::string& url) {
    // The result is dropped, so a failure to open the address goes unreported, as on POSIX.
    ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void set_dark_title_bar(unsigned long long window_id) {
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (!dwm) throw std::runtime_error(system_message(GetLastError()));
    using SetAttr = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    auto set = reinterpret_cast<SetAttr>(
        reinterpret_cast<void (*)()>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (!set) throw std::runtime_error(system_message(GetLastError()));
    const DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
    // The attribute goes to the parent of the given window, not to the window itself.
    HWND hwnd = GetParent(reinterpret_cast<HWND>(static_cast<uintptr_t>(window_id)));
    int value = 1;
    // The result is not examined: older systems reject the attribute quietly.
    set(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &value, sizeof(value));
}

bool tk_reads_ico_icons() {
    return true;
}

std::string to_ansi(const std::string& utf8) {
    std::wstring w = wide(utf8);
    // WideCharToMultiByte fails on a length of zero, so empty text has to leave here or it would
    // be reported as unwritable.
    if (w.empty()) return {};
    BOOL lost = FALSE;
    // This first call only measures, and sets lost when a character has no counterpart. Without
    // best-fit mapping, a lookalike letter counts as lost instead of being swapped in.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), (int)w.size(), nullptr, 0,
                                nullptr, &lost);
    if (n <= 0 || lost)
        throw std::runtime_error("the text cannot be written in the ANSI code page");
    std::string out(n, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), (int)w.size(), out.data(), n,
                        nullptr, &lost);
    return out;
}

// File names are matched without regard to case by the file system itself.
std::string resolve_case(const std::string& path) {
    return path;
}

// The bytes go to a new file beside the destination, which is moved over it only once complete and
// flushed. A failure before the move leaves the old content as it was.
void replace_file(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::wstring dest = wide(path);
    std::wstring tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
        // The process id keeps programs apart, the counter threads and retries: process 42 tries
        // "a.txt.new-42-0", then "a.txt.new-42-1". CREATE_NEW refuses a name that exists, so a
        // leftover file is never overwritten.
        tmp = dest + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(counter++);
        h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error(system_message(GetLastError()));

    // Always throws, so callers need no return after it. The error code comes in as an argument
    // because CloseHandle and DeleteFileW may change the last error; open is false once h has been
    // closed.
    auto abandon = [&](DWORD err, bool open) {
        if (open) CloseHandle(h);
        DeleteFileW(tmp.c_str());
        throw std::runtime_error(system_message(err));
    };
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // WriteFile counts in 32 bits, so larger data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three rounds.
        DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left), done = 0;
        if (!WriteFile(h, p, chunk, &done, nullptr) || done == 0) abandon(GetLastError(), true);
        p += done;
        left -= done;
    }
    if (!FlushFileBuffers(h)) abandon(GetLastError(), true);
    // The handle shares nothing, so it must be closed before the file can be moved.
    if (!CloseHandle(h)) abandon(GetLastError(), false);
    if (!MoveFileExW(tmp.c_str(), dest.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        abandon(GetLastError(), false);
}

}  // namespace platform
