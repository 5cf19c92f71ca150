// Paths as the system's own calls take them, however long.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

// The path made absolute by the system's own rules ("/" as "\", "." and ".."
// resolved, relative to the current folder), in the "\\?\" form once it is
// too long for the calls that stop at MAX_PATH (folders stop 12 short of it),
// so that no call cuts or refuses it. A path already in that form stays as it
// is; one the system cannot make absolute is given back unchanged.
inline std::wstring long_form(const std::wstring& path) {
    if (path.empty() || path.rfind(L"\\\\?\\", 0) == 0) return path;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    if (full.size() < MAX_PATH - 12 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// name joined below a folder in that form.
inline std::wstring below(const std::wstring& folder, std::wstring_view name) {
    std::wstring out = folder;
    if (!out.empty() && out.back() != L'\\') out += L'\\';
    out += name;
    return out;
}

}  // namespace platform
