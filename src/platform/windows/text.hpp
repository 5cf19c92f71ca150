// Text helpers shared by the Windows implementation files.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// UTF-8 to the system's wide text.
inline std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), out.data(), n);
    return out;
}

// The system's wide text in UTF-8.
inline std::string utf8(std::wstring_view w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), out.data(), n, nullptr, nullptr);
    return out;
}

// The system's description of an error code, in UTF-8, with what it names
// (the file, the program) in every place the text leaves for it: "%1 is not
// a valid Win32 application" names the book.
inline std::string system_message(DWORD code, const std::string& subject) {
    const std::wstring insert = wide(subject);
    // A description names at most %99; each place gets the same text.
    std::vector<DWORD_PTR> inserts(99, reinterpret_cast<DWORD_PTR>(insert.c_str()));
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0,
        reinterpret_cast<va_list*>(inserts.data()));
    std::string out = n && buf ? utf8(std::wstring_view(buf, n)) : std::string();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (buf) LocalFree(buf);
    return out.empty() ? "error " + std::to_string(code) : out;
}

}  // namespace platform
