#include "xvfb.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {
namespace {
pid_t g_xvfb = 0;
void stop_xvfb() {
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
    }
}
}  // namespace

void ensure_display() {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return;
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The server goes with the test, also when the test ends by _exit or
        // a crash, and holds none of the test's output pipes open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
               "-nolisten", "tcp", "-noreset", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
    close(fds[0]);
    if (num.empty()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        std::exit(2);
    }
    g_xvfb = pid;
    std::atexit(stop_xvfb);
    setenv("DISPLAY", (":" + num).c_str(), 1);
}

}  // namespace test_support
