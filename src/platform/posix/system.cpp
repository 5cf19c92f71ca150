// The system itself on POSIX: the separator, starting a book and the browser,
// the code page.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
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

std::string to_ansi(const std::string& utf8) {
    return utf8;
}

}  // namespace platform
