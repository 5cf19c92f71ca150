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

#include "platform/platform.hpp"

extern char** environ;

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
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, file, &actions, &attr, argv, environ);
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

void replace_file(const std::string& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A symbolic link keeps naming the file it named: replace its target.
    fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : fs::path(path);
    if (ec || target.empty()) target = path;
    const std::string dest = target.string();
    auto fail = [](const std::string& what) { throw std::runtime_error(what); };

    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        tmp = dest + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) fail(std::strerror(errno));

    auto abandon = [&](int err) {
        close(fd);
        unlink(tmp.c_str());
        fail(std::strerror(err));
    };
    struct stat old {};
    if (stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) abandon(n < 0 ? errno : EIO);
        p += n;
        left -= size_t(n);
    }
    if (fsync(fd) != 0) abandon(errno);
    if (close(fd) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        fail(std::strerror(err));
    }
    if (rename(tmp.c_str(), dest.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        fail(std::strerror(err));
    }
    // The rename itself reaches the disk with the folder.
    std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace platform
