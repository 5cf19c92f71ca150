// The walk's questions answered by the system's own calls on wide, long
// paths: the C library's folder listing copies a path into a MAX_PATH buffer,
// and a deeper folder was then listed as another one.
#include "platform/walk_system.hpp"

#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/path.hpp"
#include "platform/windows/text.hpp"

namespace platform::walk_system {
namespace {

// Symbolic links and junctions; other reparse points (files kept in a cloud,
// for one) are the folders or files they stand for.
bool is_link_tag(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

bool is_folder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::optional<std::string> list(const std::string& dir, std::vector<std::string>& files,
                                std::vector<std::string>& folders) {
    const std::wstring folder = long_form(wide(dir));
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW(below(folder, L"*").c_str(), FindExInfoBasic, &d,
                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // Only a drive's empty root lists nothing at all, not even "." and "..".
        if (err == ERROR_FILE_NOT_FOUND && is_folder(folder)) return std::nullopt;
        return system_message(err, dir);
    }
    do {
        const std::wstring_view name = d.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool is_dir = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (is_dir && is_link_tag(d.dwFileAttributes, d.dwReserved0)) {
            // A link that leads to a folder is never entered; a broken one is a file.
            if (!is_folder(long_form(below(folder, name)))) files.push_back(utf8(d.cFileName));
            continue;
        }
        (is_dir ? folders : files).push_back(utf8(d.cFileName));
    } while (FindNextFileW(h, &d));
    const DWORD err = GetLastError();
    FindClose(h);
    if (err != ERROR_NO_MORE_FILES) return system_message(err, dir);
    return std::nullopt;
}

bool is_link(const std::string& path) {
    const std::wstring p = long_form(wide(path));
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW(p.c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return is_link_tag(d.dwFileAttributes, d.dwReserved0);
}

bool same_folder(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = CreateFileW(long_form(wide(path)).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace platform::walk_system
