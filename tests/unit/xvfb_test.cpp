// The tests' own X server ends with the test that started it, also when that
// test is killed and runs no destructor.
#include "xvfb.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Whether this Xvfb still runs: not gone, nor a zombie that nobody reaps,
// nor its number taken by another process since.
bool runs(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name, state;
    return bool(stat >> id >> name >> state) && name == "(Xvfb)" && state != "Z";
}

TEST(Xvfb, EndsWithATestThatIsKilled) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(fds[0]);
        test_support::Xvfb x("320x200x24");
        const std::string said = std::to_string(x.ok() ? x.pid() : 0) + "\n";
        if (write(fds[1], said.data(), said.size()) < 0) _exit(1);
        raise(SIGKILL);
    }
    close(fds[1]);
    std::string said;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') said += c;
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const int server = said.empty() ? 0 : std::stoi(said);
    ASSERT_GT(server, 0) << "no Xvfb";

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs(server) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (runs(server)) {
        ADD_FAILURE() << "Xvfb " << server << " outlived its test";
        kill(server, SIGTERM);
    }
}

}  // namespace
