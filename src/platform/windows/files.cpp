// Files on Windows: names as the file system matches them, and the safe
// replacement of a file's content.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/windows/text.hpp"

namespace platform {

// File names are matched without regard to case by the file system itself.
std::string resolve_case(const std::string& path) {
    return path;
}

namespace {

bool write_all(HANDLE h, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left), done = 0;
        if (!WriteFile(h, p, chunk, &done, nullptr)) return false;
        if (done == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        p += done;
        left -= done;
    }
    return true;
}

bool read_all(HANDLE h, std::string& out) {
    char buf[65536];
    for (;;) {
        DWORD done = 0;
        if (!ReadFile(h, buf, sizeof buf, &done, nullptr)) return false;
        if (done == 0) return true;
        out.append(buf, done);
    }
}

bool rewind_to(HANDLE h, LONGLONG at) {
    LARGE_INTEGER pos;
    pos.QuadPart = at;
    return SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) != 0;
}

const DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The new content in a file beside dest that then takes its place (with the
// old file's attributes and security when there was one). False, with
// nothing changed, where no such file can be made or it cannot take the
// place; throws when writing it fails, with dest untouched.
bool replace_beside(const std::wstring& dest, std::string_view bytes, bool existed) {
    static std::atomic<unsigned> counter{0};
    std::wstring tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
        tmp = dest + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(counter++);
        h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    if (!write_all(h, bytes) || !FlushFileBuffers(h)) {
        DWORD err = GetLastError();
        CloseHandle(h);
        DeleteFileW(tmp.c_str());
        throw std::runtime_error(system_message(err, utf8(dest)));
    }
    if (!CloseHandle(h)) {
        DWORD err = GetLastError();
        DeleteFileW(tmp.c_str());
        throw std::runtime_error(system_message(err, utf8(dest)));
    }
    const BOOL placed = existed ? ReplaceFileW(dest.c_str(), tmp.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                : MoveFileExW(tmp.c_str(), dest.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!placed) {
        DeleteFileW(tmp.c_str());
        return false;
    }
    return true;
}

// The whole content written over the file and flushed. A failure puts the
// old content back as far as it can and throws.
void rewrite_in_place(const std::wstring& dest, std::string_view bytes, bool existed) {
    HANDLE h = CreateFileW(dest.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                           existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error(system_message(GetLastError(), utf8(dest)));
    std::string before;
    const bool can_restore = existed && read_all(h, before);
    if (!rewind_to(h, 0) || !write_all(h, bytes) || !SetEndOfFile(h) || !FlushFileBuffers(h)) {
        DWORD err = GetLastError();
        if (can_restore && rewind_to(h, 0) && write_all(h, before)) {
            SetEndOfFile(h);
            FlushFileBuffers(h);
        }
        CloseHandle(h);
        if (!existed) DeleteFileW(dest.c_str());
        throw std::runtime_error(system_message(err, utf8(dest)));
    }
    CloseHandle(h);
}

}  // namespace

void replace_file(const std::string& path, std::string_view bytes) {
    const std::wstring dest = wide(final_target(path));
    const DWORD attrs = GetFileAttributesW(dest.c_str());
    const bool existed = attrs != INVALID_FILE_ATTRIBUTES;
    if (existed) {
        // The file itself must take the text (a read-only one does not).
        HANDLE h = CreateFileW(dest.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw std::runtime_error(system_message(GetLastError(), utf8(dest)));
        CloseHandle(h);
    }
    if (replace_beside(dest, bytes, existed)) return;
    rewrite_in_place(dest, bytes, existed);
}

}  // namespace platform
