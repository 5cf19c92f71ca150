// The copy of one file with its read-only attribute.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/windows/text.hpp"

namespace platform {
namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + system_message(GetLastError()));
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
    std::filesystem::path dst_path = to;
    std::error_code ec;
    if (std::filesystem::is_directory(dst_path, ec)) dst_path /= from.filename();
    const std::string src = to_utf8(from), dst = to_utf8(dst_path);

    handle_guard in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (in.get() == INVALID_HANDLE_VALUE) fail("cannot open " + quoted(src) + " for reading");
    BY_HANDLE_FILE_INFORMATION source{};
    if (!GetFileInformationByHandle(in.get(), &source)) fail("cannot read " + quoted(src));
    if ((source.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        GetFileType(in.get()) != FILE_TYPE_DISK)
        throw std::runtime_error(quoted(src) + " is not a regular file");

    // Opened without truncation: only once it is known to be another file is
    // the old content dropped. A read-only file there cannot be opened.
    handle_guard out(CreateFileW(dst_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (out.get() == INVALID_HANDLE_VALUE) fail("cannot open " + quoted(dst) + " for writing");
    BY_HANDLE_FILE_INFORMATION target{};
    if (!GetFileInformationByHandle(out.get(), &target)) fail("cannot write " + quoted(dst));
    if (same(source, target))
        throw std::runtime_error(quoted(src) + " and " + quoted(dst) + " are the same file");
    if (!SetEndOfFile(out.get())) fail("cannot write " + quoted(dst));

    std::vector<char> buf(size_t(1) << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.get(), buf.data(), DWORD(buf.size()), &got, nullptr))
            fail("cannot read " + quoted(src));
        if (got == 0) break;
        for (DWORD done = 0; done < got;) {
            DWORD put = 0;
            if (!WriteFile(out.get(), buf.data() + done, got - done, &put, nullptr))
                fail("cannot write " + quoted(dst));
            done += put;
        }
    }
    if (!CloseHandle(out.release())) fail("cannot write " + quoted(dst));
    // Of the attributes only the read-only one travels, as the bits do on POSIX.
    if (source.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        if (!SetFileAttributesW(dst_path.c_str(), FILE_ATTRIBUTE_READONLY))
            fail("cannot set the permissions of " + quoted(dst));
    }
}

}  // namespace platform
