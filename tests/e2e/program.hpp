// The built program started in a folder of its own, as a user starts it, with
// its standard output and error kept in files beside that folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "temp_folder.hpp"

namespace test_support {

// How many times what stands in text (a note in the program's output).
inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Program {
  public:
    // With file_size_limit no file of the program grows past that many bytes,
    // as on a full disk: a write beyond it fails.
    Program(const std::filesystem::path& dir, const std::optional<std::string>& display,
            std::optional<rlim_t> file_size_limit = std::nullopt)
        : dir_(dir) {
        pid_ = fork();
        if (pid_ == 0) {
            if (file_size_limit) {
                signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
                rlimit lim{*file_size_limit, *file_size_limit};
                if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(125);
            }
            if (chdir(dir.c_str()) != 0) _exit(126);
            int out = open((dir.parent_path() / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                           0644);
            int err = open((dir.parent_path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                           0644);
            dup2(out, 1);
            dup2(err, 2);
            if (display)
                setenv("DISPLAY", display->c_str(), 1);
            else
                unsetenv("DISPLAY");
            execl(PAGROVO_BINARY, PAGROVO_BINARY, (char*)nullptr);
            _exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !code_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit code once the process has ended, or nothing within the limit.
    std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!code_ && std::chrono::steady_clock::now() < end) {
            if (!running()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return code_;
    }
    bool running() {
        int status = 0;
        if (!code_ && waitpid(pid_, &status, WNOHANG) == pid_)
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return !code_;
    }
    std::string out() const { return read_bytes(dir_.parent_path() / "stdout.txt"); }
    std::string err() const { return read_bytes(dir_.parent_path() / "stderr.txt"); }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::optional<int> code_;
};

}  // namespace test_support
