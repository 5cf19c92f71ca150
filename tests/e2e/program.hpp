// The built program started in a folder of its own, as a user starts it, with
// its standard output and error kept in files beside that folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace test_support {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text as this program writes it: every line break a CR LF.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class Program {
  public:
    Program(const std::filesystem::path& dir, const std::optional<std::string>& display)
        : dir_(dir) {
        pid_ = fork();
        if (pid_ == 0) {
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
    std::string out() const { return slurp(dir_.parent_path() / "stdout.txt"); }
    std::string err() const { return slurp(dir_.parent_path() / "stderr.txt"); }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::optional<int> code_;
};

}  // namespace test_support
