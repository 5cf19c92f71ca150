// Runs a piece of a test as the unprivileged user "nobody": root ignores
// permission bits, so a test of them would prove nothing as root. as_nobody
// forks and drops to nobody, for code without windows; rerun_as_nobody runs
// the whole current test again in a fresh process, for tests with windows.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "temp_folder.hpp"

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
// after limit seconds. The child keeps the parent's interpreter and files but
// must not use the X connection it shares with the parent.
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

// Runs the current test again as nobody, through setpriv in a fresh process
// with its own X connection, and gives its exit code; a run that hangs is
// killed. The clone may lie in a folder that nobody may not enter (a home
// folder of mode 0700): the test program and the shipped pictures it reads
// are copied into a fresh folder that nobody may read, and run from there.
inline int rerun_as_nobody() {
    namespace fs = std::filesystem;
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const fs::path place = make_temp_dir("pagrovo-as-nobody");
    struct gone {
        fs::path p;
        ~gone() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{place};
    const fs::path self = place / "tests";
    const fs::path pictures = place / "pictures";
    try {
        fs::permissions(place, fs::perms(0755));
        fs::copy_file("/proc/self/exe", self);
        fs::permissions(self, fs::perms(0755));
        fs::create_directory(pictures);
        fs::permissions(pictures, fs::perms(0755));
        for (const auto& e : fs::directory_iterator(shipped_pictures())) {
            fs::copy_file(e.path(), pictures / e.path().filename());
            fs::permissions(pictures / e.path().filename(), fs::perms(0644));
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot lay out the run as nobody: " << e.what();
        return 94;
    }
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Out of this test's own folder, which only root may enter.
        if (::chdir("/") != 0) ::_exit(95);
        ::setenv("PAGROVO_TEST_PICTURES", pictures.c_str(), 1);
        execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              self.c_str(), filter.c_str(), (char*)nullptr);
        ::_exit(97);
    }
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited == 1200) {  // two minutes
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return 96;
        }
        ::usleep(100000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace test_support
