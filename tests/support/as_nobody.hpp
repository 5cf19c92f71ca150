// Runs a piece of a test as the unprivileged user "nobody" in a child
// process: root ignores permission bits, so a test of them would prove
// nothing as root. The child keeps the parent's interpreter and files but
// must not use the X connection it shares with the parent.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace test_support {

struct child_run {
    int status = -1;     // exit code, or 128 + signal
    std::string out;     // its standard output
    std::string err;     // its standard error
    std::string report;  // what fn returned
};

inline std::string read_all(std::FILE* f) {
    std::string s;
    std::fflush(f);
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

// fn runs in a child as nobody (as the current user when that is not root)
// with its standard output and error captured; a child that hangs is killed
// after limit seconds.
inline child_run as_nobody(const std::function<std::string()>& fn, unsigned limit = 30) {
    child_run r;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::FILE* rep = std::tmpfile();
    if (!out || !err || !rep) return r;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const passwd* pw = ::getpwnam("nobody");
    const uid_t uid = pw ? pw->pw_uid : 65534;
    const gid_t gid = pw ? pw->pw_gid : 65534;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(limit);
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(99);
        std::string text = fn();
        std::fwrite(text.data(), 1, text.size(), rep);
        std::cout.flush();
        std::fflush(nullptr);
        // No exit handlers: they belong to the parent (the toolkit's included).
        ::_exit(0);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_all(out);
    r.err = read_all(err);
    r.report = read_all(rep);
    std::fclose(out);
    std::fclose(err);
    std::fclose(rep);
    return r;
}

}  // namespace test_support
