// The copy of one file with its permission bits, in the kernel where it can,
// and the folders it goes into.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/platform.hpp"

namespace platform {
namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

[[noreturn]] void fail(const std::string& what, int err) {
    throw std::runtime_error(what + ": " + std::strerror(err));
}

class fd_guard {
  public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard() {
        if (fd_ >= 0) ::close(fd_);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Streams the rest of in to out: in-kernel where the system can, else by hand.
void stream(int in, int out, const std::string& src, const std::string& dst) {
    const std::string what = "cannot copy " + quoted(src) + " to " + quoted(dst);
    bool kernel = true, sent = true;
    off_t total = 0;
    while (kernel) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n == 0) {
            // Some files (procfs) claim to be empty here: let read() tell.
            if (total > 0) return;
            kernel = false;
            sent = false;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EPERM && errno != EBADF)
            fail(what, errno);
        kernel = false;
    }
    while (sent) {
        ssize_t n = ::sendfile(out, in, nullptr, size_t(1) << 30);
        if (n > 0) continue;
        if (n == 0) return;
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != ENOSYS) fail(what, errno);
        sent = false;
    }
    std::vector<char> buf(size_t(1) << 20);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0) return;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read " + quoted(src), errno);
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                fail("cannot write " + quoted(dst), errno);
            }
            done += w;
        }
    }
}

}  // namespace

void copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::path dst_path = to;
    struct stat st;
    bool there = ::stat(dst_path.c_str(), &st) == 0;
    if (there && S_ISDIR(st.st_mode)) {
        dst_path /= from.filename();
        there = ::stat(dst_path.c_str(), &st) == 0;
    }
    const std::string src = to_utf8(from), dst = to_utf8(dst_path);

    // Non-blocking, so that a named pipe cannot hang the copy.
    fd_guard in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) fail("cannot open " + quoted(src) + " for reading", errno);
    struct stat source;
    if (::fstat(in.get(), &source) != 0) fail("cannot read " + quoted(src), errno);
    if (!S_ISREG(source.st_mode)) throw std::runtime_error(quoted(src) + " is not a regular file");
    const std::string itself = quoted(src) + " and " + quoted(dst) + " are the same file";
    if (there && same(st, source)) throw std::runtime_error(itself);

    // Opened without truncation: only once it is known to be another file is
    // the old content dropped.
    const mode_t mode = source.st_mode & 0777;
    fd_guard out(
        ::open(dst_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode));
    if (out.get() < 0) fail("cannot open " + quoted(dst) + " for writing", errno);
    struct stat target;
    if (::fstat(out.get(), &target) != 0) fail("cannot write " + quoted(dst), errno);
    if (same(target, source)) throw std::runtime_error(itself);
    if (!S_ISREG(target.st_mode)) throw std::runtime_error(quoted(dst) + " is not a regular file");
    if (target.st_size != 0 && ::ftruncate(out.get(), 0) != 0)
        fail("cannot write " + quoted(dst), errno);

    stream(in.get(), out.get(), src, dst);
    // Only the rwx bits travel: set-id bits on a copy would hand out rights.
    // A new file may have them already, less the umask.
    if ((target.st_mode & 07777) != mode && ::fchmod(out.get(), mode) != 0)
        fail("cannot set the permissions of " + quoted(dst), errno);
    if (::close(out.release()) != 0) fail("cannot write " + quoted(dst), errno);
}

void make_folders(const std::string& path) {
    std::filesystem::create_directories(to_path(path));
}

}  // namespace platform
