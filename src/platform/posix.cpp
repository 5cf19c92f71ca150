#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.hpp"

namespace platform {
namespace {

// Waits for the child in the background so that no zombie stays behind; the
// launcher itself never waits for a book.
void reap_later(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // The child runs all the same; only its exit status stays unread.
    }
}

pid_t spawn(const char* file, char* const argv[], bool quiet) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Nothing of the launcher's but the standard streams reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts as from a desktop: no signal blocked or ignored (the
    // toolkit ignores SIGPIPE), and its own session, so a book keeps running
    // when the launcher's terminal goes.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The environment as the program found it.
    std::vector<std::string> env = started_environment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, file, &actions, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::strerror(rc));
    reap_later(pid);
    return pid;
}

}  // namespace

char separator() {
    return '/';
}
bool is_separator(char c) {
    return c == '/';
}

void start_process(const std::string& path) {
    // An empty name would make posix_spawnp search PATH for nothing.
    if (path.empty()) throw std::runtime_error(std::strerror(ENOENT));
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    spawn(path.c_str(), argv, false);
}

void open_browser(const std::string& url) {
    std::string prog = "xdg-open", arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    try {
        spawn(prog.c_str(), argv, true);
    } catch (const std::exception&) {
        // No browser to be had: nothing is reported.
    }
}

void set_dark_title_bar(unsigned long long) {
    throw std::runtime_error("dwmapi is not available");
}

bool tk_reads_ico_icons() {
    return false;
}

std::string to_ansi(const std::string& utf8) {
    return utf8;
}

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
