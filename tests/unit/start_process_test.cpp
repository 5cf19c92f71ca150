// Starting a book as a separate process on POSIX, with real children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.hpp"
#include "temp_folder.hpp"

namespace {
namespace fs = std::filesystem;

// Gives each test its own folder and passes the marker's path to the children through the
// environment. A script reports by creating the marker, so a test can read its output without
// being its parent or waiting on it.
class StartProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test_support::make_temp_dir("pagrovo-spawn");
        marker = dir / "marker";
        setenv("PG_MARKER", marker.c_str(), 1);
    }
    void TearDown() override {
        // With an error code the removal does not throw out of the clean-up.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The output goes to a second name and is then renamed, so the marker appears complete or not
    // at all. The redirection belongs to the last command of the body.
    fs::path script(const std::string& name, const std::string& body) {
        fs::path p = dir / name;
        // The unnamed stream closes at the end of this statement; Linux refuses to run a file that
        // is still open for writing.
        std::ofstream(p) << "#!/bin/sh\n"
                         << body
                         << " > \"$PG_MARKER.tmp\" && mv \"$PG_MARKER.tmp\" \"$PG_MARKER\"\n";
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }

    // Returns an empty string if the marker has not come in time, so callers fail on the
    // comparison instead of hanging.
    std::string wait_for_marker(double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(marker);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir, marker;
};

TEST_F(StartProcess, GetsTheLaunchersEnvironment) {
    setenv("PG_SEEN", "from the launcher", 1);
    platform::start_process(script("env.sh", "printf '%s' \"$PG_SEEN\"").string());
    EXPECT_EQ(wait_for_marker(), "from the launcher");
}

// The variable that holds back the image library's modules is the launcher's
// own: a book gets the environment as the launcher found it.
TEST_F(StartProcess, GetsNoneOfTheLaunchersOwnVariables) {
    const char* before = std::getenv("VIPSHOME");
    const std::string expected = before ? before : "unset";
    platform::hold_back_library_modules();
    ASSERT_NE(std::getenv("VIPSHOME"), nullptr);
    EXPECT_NE(std::string(std::getenv("VIPSHOME")), expected);
    platform::start_process(script("vips.sh", "printf '%s' \"${VIPSHOME-unset}\"").string());
    EXPECT_EQ(wait_for_marker(), expected);
}

TEST_F(StartProcess, InheritsNoDescriptorButTheStandardStreams) {
    fs::path secret = dir / "held open";
    std::ofstream(secret) << "x";
    int fd = open(secret.c_str(), O_RDONLY);  // deliberately without O_CLOEXEC
    // Descriptors 0 to 2 are the standard streams, which the child may keep.
    ASSERT_GE(fd, 3);
    // The long listing shows where each descriptor leads, so an inherited one would show the
    // file's name. In the script $$ is the shell itself, not the ls it runs.
    platform::start_process(script("fds.sh", "ls -l /proc/$$/fd/").string());
    std::string fds = wait_for_marker();
    close(fd);
    // An empty listing would satisfy the next check without proving anything.
    EXPECT_NE(fds, "");
    EXPECT_EQ(fds.find("held open"), std::string::npos) << fds;
}

TEST_F(StartProcess, StartsWithNoSignalIgnoredOrBlocked) {
    struct sigaction old {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Ignored signals and the blocked mask survive exec, unlike handlers, so the child would
    // inherit both unless they are reset on the way.
    sigaction(SIGPIPE, &ignore, &old);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);
    platform::start_process(script("sig.sh",
                                   // Read by the shell itself: a forked grep would see
                                   // the shell blocking signals around its fork.
                                   "while read -r k v; do case $k in Sig*) echo \"$k\t$v\";; "
                                   "esac; done < /proc/$$/status")
                                .string());
    std::string status = wait_for_marker();
    // Both settings belong to the test process and are put back before the results are judged, so
    // later tests do not run with them.
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGPIPE, &old, nullptr);
    EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
    // SIGPIPE is signal 13: bit 0x1000 of the ignored mask.
    auto ign = status.substr(status.find("SigIgn:\t") + 8, 16);
    // Signal n has bit n - 1, so 13 gives 1 << 12. Other ignored signals do not matter here.
    EXPECT_EQ(std::stoull(ign, nullptr, 16) & 0x1000ull, 0ull) << status;
}

TEST_F(StartProcess, BookOutlivesTheLauncher) {
    fs::path book = script("late.sh", "sleep 0.3; echo alive");
    // The forked child plays the launcher and ends while the book still sleeps. It leaves through
    // _exit, so the copied test program runs no exit handlers and flushes no buffers a second
    // time.
    pid_t launcher = fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        try {
            platform::start_process(book.string());
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The script sleeps for 0.3 seconds before it writes, so a marker at this point would mean the
    // launcher had waited.
    EXPECT_FALSE(fs::exists(marker));  // the launcher did not wait for it
    EXPECT_EQ(wait_for_marker(), "alive\n");
}

// A program that cannot be run must be reported in the launcher as an exception whose text is just
// the system's message, without the path. The plain file lacks the execute bit, and a folder
// cannot be executed.
TEST_F(StartProcess, FailuresCarryTheSystemsText) {
    fs::path plain = dir / "plain";
    std::ofstream(plain) << "text";
    struct Case {
        std::string path, text;
    } cases[] = {
        {(dir / "missing").string(), "No such file or directory"},
        {plain.string(), "Permission denied"},
        {dir.string(), "Permission denied"},
        {"", "No such file or directory"},
        {"no-such-program-on-the-path-anywhere", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            platform::start_process(c.path);
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

}  // namespace
