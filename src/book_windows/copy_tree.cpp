#include "book_windows/copy_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/platform.hpp"

namespace copy_tree {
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

file_id id(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// Lists dir into files and sub-folder names; false when it cannot be listed.
bool list(int dir_fd, std::vector<std::string>& files, std::vector<std::string>& subs) {
    DIR* d = ::fdopendir(dir_fd);
    if (!d) {
        ::close(dir_fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            ok = errno == 0;
            break;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
        }
        if (type == DT_DIR) {
            subs.push_back(std::move(name));
        } else if (type == DT_LNK && ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 &&
                   S_ISDIR(st.st_mode)) {
            // A link to a folder is neither entered nor copied.
        } else {
            files.push_back(std::move(name));
        }
    }
    ::closedir(d);
    return ok;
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

std::optional<file_id> id_of(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return id(st);
}

void walk(const std::string& root, const std::function<void(const folder&)>& visit,
          std::optional<file_id> skip) {
    if (root.empty()) return;
    struct pending {
        std::string path, rel;
    };
    std::vector<pending> stack{{root, "."}};
    bool at_root = true;
    while (!stack.empty()) {
        pending p = std::move(stack.back());
        stack.pop_back();
        // Below the root a name that has turned into a link is not followed.
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at_root ? 0 : O_NOFOLLOW);
        int fd = ::open(p.path.c_str(), flags);
        if (fd < 0) {
            at_root = false;
            continue;
        }
        struct stat st;
        if (!at_root && skip && ::fstat(fd, &st) == 0 && id(st) == *skip) {
            ::close(fd);
            continue;
        }
        at_root = false;
        folder f{p.path, p.rel, {}};
        std::vector<std::string> subs;
        if (!list(fd, f.files, subs)) continue;
        visit(f);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(
                {platform::join(p.path, *it), p.rel == "." ? *it : platform::join(p.rel, *it)});
    }
}

void copy_file(const std::string& src, const std::string& dst_given) {
    std::string dst = dst_given;
    struct stat st;
    bool there = ::stat(dst.c_str(), &st) == 0;
    if (there && S_ISDIR(st.st_mode)) {
        dst = platform::join(dst, platform::rules::base_name(src, platform::is_separator('\\')));
        there = ::stat(dst.c_str(), &st) == 0;
    }

    // Non-blocking, so that a named pipe cannot hang the copy.
    fd_guard in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) fail("cannot open " + quoted(src) + " for reading", errno);
    struct stat from;
    if (::fstat(in.get(), &from) != 0) fail("cannot read " + quoted(src), errno);
    if (!S_ISREG(from.st_mode)) throw std::runtime_error(quoted(src) + " is not a regular file");
    const std::string same = quoted(src) + " and " + quoted(dst) + " are the same file";
    if (there && id(st) == id(from)) throw std::runtime_error(same);

    // Opened without truncation: only once it is known to be another file is
    // the old content dropped.
    const mode_t mode = from.st_mode & 0777;
    fd_guard out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode));
    if (out.get() < 0) fail("cannot open " + quoted(dst) + " for writing", errno);
    struct stat to;
    if (::fstat(out.get(), &to) != 0) fail("cannot write " + quoted(dst), errno);
    if (id(to) == id(from)) throw std::runtime_error(same);
    if (!S_ISREG(to.st_mode)) throw std::runtime_error(quoted(dst) + " is not a regular file");
    if (to.st_size != 0 && ::ftruncate(out.get(), 0) != 0)
        fail("cannot write " + quoted(dst), errno);

    stream(in.get(), out.get(), src, dst);
    // Only the rwx bits travel: set-id bits on a copy would hand out rights.
    // A new file may have them already, less the umask.
    if ((to.st_mode & 07777) != mode && ::fchmod(out.get(), mode) != 0)
        fail("cannot set the permissions of " + quoted(dst), errno);
    if (::close(out.release()) != 0) fail("cannot write " + quoted(dst), errno);
}

}  // namespace copy_tree
