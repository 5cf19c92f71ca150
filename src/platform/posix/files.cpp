// Files on POSIX: names matched without regard to case, and the safe
// replacement of a file's content.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/platform.hpp"

namespace platform {

std::string resolve_case(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path);
    if (fs::exists(p, ec)) return path;
    auto lower = [](std::string s) {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    };
    const std::string want = lower(p.filename().string());
    fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (lower(it->path().filename().string()) == want)
            return (p.parent_path() / it->path().filename()).string();
    }
    return path;
}

namespace {

[[noreturn]] void fail_with(int err) {
    throw std::runtime_error(std::strerror(err));
}

bool write_all(int fd, std::string_view bytes, off_t at) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = pwrite(fd, p, left, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= size_t(n);
        at += n;
    }
    return true;
}

bool read_all(int fd, std::string& out) {
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, size_t(n));
        at += n;
    }
}

void sync_folder_of(const std::string& file) {
    std::string folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty()) folder = ".";
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// The new content in a file beside dest, renamed over it. False, with
// nothing changed, where no such file can be made, where it cannot have the
// old file's owner or where the rename is refused; throws when writing it
// fails, with dest untouched.
bool replace_beside(const std::string& dest, std::string_view bytes, const struct stat* old) {
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        tmp = dest + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return false;
    auto drop = [&] {
        close(fd);
        unlink(tmp.c_str());
    };
    if (old) {
        struct stat now {};
        if (fstat(fd, &now) != 0 || ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
                                     fchown(fd, old->st_uid, old->st_gid) != 0)) {
            drop();
            return false;
        }
        // After the owner: a change of owner clears the set-id bits.
        fchmod(fd, old->st_mode & 07777);
    }
    if (!write_all(fd, bytes, 0) || fsync(fd) != 0) {
        int err = errno;
        drop();
        fail_with(err);
    }
    if (close(fd) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        fail_with(err);
    }
    if (rename(tmp.c_str(), dest.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    sync_folder_of(dest);
    return true;
}

// The whole content written over the file and flushed. A failure puts the
// old content back as far as it can and throws.
void rewrite_in_place(const std::string& dest, std::string_view bytes, bool existed) {
    if (!existed) {
        int fd = open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) fail_with(errno);
        if (!write_all(fd, bytes, 0) || fsync(fd) != 0) {
            int err = errno;
            close(fd);
            unlink(dest.c_str());
            fail_with(err);
        }
        if (close(fd) != 0) fail_with(errno);
        return;
    }
    std::string before;
    int fd = open(dest.c_str(), O_RDWR | O_CLOEXEC);
    const bool can_restore = fd >= 0 && read_all(fd, before);
    if (fd < 0) fd = open(dest.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail_with(errno);
    if (!write_all(fd, bytes, 0) || ftruncate(fd, off_t(bytes.size())) != 0 || fsync(fd) != 0) {
        int err = errno;
        if (can_restore && write_all(fd, before, 0)) {
            if (ftruncate(fd, off_t(before.size())) == 0) fsync(fd);
        }
        close(fd);
        fail_with(err);
    }
    if (close(fd) != 0) fail_with(errno);
}

}  // namespace

void replace_file(const std::string& path, std::string_view bytes) {
    const std::string dest = final_target(path);
    struct stat old {};
    const bool existed = stat(dest.c_str(), &old) == 0;
    if (existed) {
        // The file itself must take the text: a folder that lets a new file
        // in says nothing about the file.
        int fd = open(dest.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) fail_with(errno);
        close(fd);
    }
    if (existed && !S_ISREG(old.st_mode)) return rewrite_in_place(dest, bytes, true);
    if (replace_beside(dest, bytes, existed ? &old : nullptr)) return;
    rewrite_in_place(dest, bytes, existed);
}

}  // namespace platform
