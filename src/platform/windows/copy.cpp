// The copy of one file with its read-only attribute, and the folders it goes
// into, on paths of any length.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/windows/path.hpp"
#include "platform/windows/text.hpp"

namespace platform {
namespace {

std::string in_quotes(const std::string& path) {
    return "'" + path + "'";
}

[[noreturn]] void fail(const std::string& what, const std::string& file) {
    throw std::runtime_error(what + ": " + system_message(GetLastError(), file));
}

bool is_folder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

class handle_guard {
  public:
    explicit handle_guard(HANDLE h) : h_(h) {}
    ~handle_guard() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    handle_guard(const handle_guard&) = delete;
    handle_guard& operator=(const handle_guard&) = delete;
    HANDLE get() const { return h_; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

  private:
    HANDLE h_;
};

bool same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

void copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::wstring src_path = long_form(from.wstring());
    std::wstring dst_path = long_form(to.wstring());
    std::string src = to_utf8(from), dst = to_utf8(to);
    if (is_folder(dst_path)) {
        dst_path = long_form(below(dst_path, from.filename().wstring()));
        dst = to_utf8(to / from.filename());
    }

    handle_guard in(CreateFileW(src_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (in.get() == INVALID_HANDLE_VALUE)
        fail("cannot open " + in_quotes(src) + " for reading", src);
    BY_HANDLE_FILE_INFORMATION source{};
    if (!GetFileInformationByHandle(in.get(), &source)) fail("cannot read " + in_quotes(src), src);
    if ((source.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        GetFileType(in.get()) != FILE_TYPE_DISK)
        throw std::runtime_error(in_quotes(src) + " is not a regular file");

    // Opened without truncation: only once it is known to be another file is
    // the old content dropped. A read-only file there cannot be opened.
    handle_guard out(CreateFileW(dst_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (out.get() == INVALID_HANDLE_VALUE)
        fail("cannot open " + in_quotes(dst) + " for writing", dst);
    BY_HANDLE_FILE_INFORMATION target{};
    if (!GetFileInformationByHandle(out.get(), &target))
        fail("cannot write " + in_quotes(dst), dst);
    if (same(source, target))
        throw std::runtime_error(in_quotes(src) + " and " + in_quotes(dst) + " are the same file");
    if (!SetEndOfFile(out.get())) fail("cannot write " + in_quotes(dst), dst);

    std::vector<char> buf(size_t(1) << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.get(), buf.data(), DWORD(buf.size()), &got, nullptr))
            fail("cannot read " + in_quotes(src), src);
        if (got == 0) break;
        for (DWORD done = 0; done < got;) {
            DWORD put = 0;
            if (!WriteFile(out.get(), buf.data() + done, got - done, &put, nullptr))
                fail("cannot write " + in_quotes(dst), dst);
            done += put;
        }
    }
    if (!CloseHandle(out.release())) fail("cannot write " + in_quotes(dst), dst);
    // Of the attributes only the read-only one travels, as the bits do on POSIX.
    if (source.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        if (!SetFileAttributesW(dst_path.c_str(), FILE_ATTRIBUTE_READONLY))
            fail("cannot set the permissions of " + in_quotes(dst), dst);
    }
}

namespace {

// How much of the path is its root, which no one creates: a drive, a
// server's share, or one of them in the long form.
size_t root_length(const std::wstring& p) {
    size_t at;
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        at = 8;
    } else if (p.rfind(L"\\\\?\\", 0) == 0 || p.rfind(L"\\\\.\\", 0) == 0) {
        if (p.size() >= 6 && p[5] == L':') return p.size() > 6 ? 7 : 6;
        const size_t end = p.find(L'\\', 4);  // a volume's name
        return end == std::wstring::npos ? p.size() : end + 1;
    } else if (p.rfind(L"\\\\", 0) == 0) {
        at = 2;
    } else if (p.size() >= 2 && p[1] == L':') {
        return p.size() > 2 && p[2] == L'\\' ? 3 : 2;
    } else {
        return 0;
    }
    size_t end = p.find(L'\\', at);  // after the server, then the share
    if (end != std::wstring::npos) end = p.find(L'\\', end + 1);
    return end == std::wstring::npos ? p.size() : end + 1;
}

}  // namespace

void make_folders(const std::string& path) {
    std::wstring p = long_form(wide(path));
    const size_t root = root_length(p);
    while (p.size() > root && p.back() == L'\\') p.pop_back();
    // The missing folders, deepest first, up to one that exists.
    std::vector<std::wstring> missing;
    while (p.size() > root && !is_folder(p)) {
        missing.push_back(p);
        const size_t cut = p.rfind(L'\\');
        if (cut == std::wstring::npos) break;
        p.resize(cut);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!CreateDirectoryW(it->c_str(), nullptr) && !is_folder(*it))
            fail("cannot create the folder " + in_quotes(path), path);
    }
}

}  // namespace platform
