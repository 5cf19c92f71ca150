#include "xvfb.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace test_support {

Xvfb::Xvfb(const std::string& screen) {
    // The server is told to end when the thread that forks it ends, not the
    // process: a test thread that ended early would take the display along.
    if (syscall(SYS_gettid) != getpid()) {
        std::fprintf(stderr, "Xvfb: start it on the main thread\n");
        std::abort();
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        // The server goes with the test, also when the test ends by _exit or
        // a crash, and holds none of the test's output pipes open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != test) _exit(126);  // the test ended before that
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
    close(fds[0]);
    if (!num.empty()) name_ = ":" + num;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void ensure_display() {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return;
    // One for the whole process, ended at its exit.
    static Xvfb server("1920x1080x24");
    if (!server.ok()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        std::exit(2);
    }
    setenv("DISPLAY", server.name().c_str(), 1);
}

}  // namespace test_support
