/*
 * Checks the order, the paths and the limits of the recursive folder walk on real trees in a
 * temporary folder. The fixture builds a tree with touch, runs walk_files through walk, which
 * joins each reported folder and name, and compares the result with a fixed list or with a listing
 * made by the standard library. The cases cover links, loops, folders that vanish or cannot be
 * read, and odd names. Some change the working directory or drop privileges in a child process, so
 * the order of their steps matters.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/platform.hpp"
#include "temp_dir.hpp"
#include "walk_files.hpp"

namespace {
namespace fs = std::filesystem;
using test_support::walk_files;

class TreeWalk : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        top = dir;
    }
    void TearDown() override {
        std::error_code ec;
        // Gives the owner access again, without which an ordinary user could not empty the folder.
        // Where no such folder exists the error is ignored.
        fs::permissions(top / "locked", fs::perms::owner_all, ec);
        TempDirTest::TearDown();
    }
    // Creates the parent folders as needed, so one call can build a whole branch.
    void touch(const fs::path& rel) {
        fs::create_directories((top / rel).parent_path());
        std::ofstream(top / rel) << "x";
    }
    std::vector<std::string> walk(const std::string& from) {
        std::vector<std::string> seen;
        walk_files(from, [&](const std::string& folder, const std::string& name) {
            seen.push_back(platform::join(folder, name));
        });
        return seen;
    }
    // What a plain listing gives, in its own order: files, then folders.
    std::vector<std::string> expected(const std::string& folder) {
        std::vector<std::string> files, out;
        std::vector<std::string> folders;
        for (const auto& e : fs::directory_iterator(folder)) {
            std::string name = e.path().filename().string();
            // Links are tested first because is_directory follows them. A link to a folder is left
            // out altogether, and other links count as files.
            if (e.is_symlink()) {
                if (!fs::is_directory(e.path())) files.push_back(name);
            } else if (e.is_directory()) {
                folders.push_back(name);
            } else {
                files.push_back(name);
            }
        }
        for (const auto& f : files) out.push_back(platform::join(folder, f));
        // Sub-folders wait until the files of this folder are listed, and each is finished before
        // the next one starts.
        for (const auto& d : folders) {
            auto sub = expected(platform::join(folder, d));
            out.insert(out.end(), sub.begin(), sub.end());
        }
        return out;
    }
    fs::path top;
};

TEST_F(TreeWalk, FilesFirstThenEachSubFolderInListingOrder) {
    for (const char* f : {"a.exe", ".hidden", "z/1", "z/y/2", "b/3", "b/c/d/4", "m n/5", "e/6",
                          "e/f/7", "e/g/8", "q", "x/.h/9"})
        touch(f);
    fs::create_directories(top / "empty");
    auto seen = walk(top.string());
    // The listing order is up to the file system, so it is compared with a second listing, not
    // with a fixed list.
    EXPECT_EQ(seen, expected(top.string()));
    // Twelve files were made; the empty folder adds nothing.
    EXPECT_EQ(seen.size(), 12u);
    // rfind with start 0 matches just at the front, so this asks whether the path begins with the
    // top folder.
    EXPECT_EQ(seen[0].rfind(top.string() + "/", 0), 0u);
}

TEST_F(TreeWalk, LinksToFoldersAreNotEnteredAndLoopsEnd) {
    touch("real/book.exe");
    fs::create_directory_symlink(top / "real", top / "to_real");
    // Entering this link or the next one would bring the walk back to the top again and again.
    fs::create_directory_symlink(top, top / "real/up");  // a loop back to the top
    fs::create_directory_symlink(".", top / "self");
    // These two resolve to nothing, so they are no folders and are reported like files.
    fs::create_symlink(top / "ring_b", top / "ring_a");  // links that lead to each other
    fs::create_symlink(top / "ring_a", top / "ring_b");
    fs::create_symlink(top / "real/book.exe", top / "file_link");
    auto seen = walk(top.string());
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> want{top.string() + "/file_link", top.string() + "/real/book.exe",
                                  top.string() + "/ring_a", top.string() + "/ring_b"};
    EXPECT_EQ(seen, want);
}

TEST_F(TreeWalk, PathsAreJoinedFromTheTopAsGiven) {
    touch("s/book.exe");
    // The slash at the end must not be doubled in the results.
    EXPECT_EQ(walk(top.string() + "/"), std::vector<std::string>{top.string() + "/s/book.exe"});
    // The working directory belongs to the whole process. It goes back to the root at the end, so
    // that the folder is not in use when it is removed and later tests do not start in a missing
    // one.
    fs::current_path(top);
    EXPECT_EQ(walk("s"), std::vector<std::string>{"s/book.exe"});
    // On POSIX a backslash is an ordinary character of a name and must not split the path.
    touch("a\\b/c");
    EXPECT_EQ(walk("a\\b"), std::vector<std::string>{"a\\b/c"});
    fs::current_path("/");
}

TEST_F(TreeWalk, FoldersThatCannotBeListedAreSkipped) {
    EXPECT_TRUE(walk("").empty());
    EXPECT_TRUE(walk((top / "missing").string()).empty());
    touch("plain_file");
    EXPECT_TRUE(walk((top / "plain_file").string()).empty());
    // A sub-folder that is gone by the time the walk reaches it.
    touch("first");
    touch("gone/inside");
    touch("kept/inside");
    std::vector<std::string> seen;
    walk_files(top.string(), [&](const std::string& folder, const std::string& name) {
        // Runs while the files of the top folder are being reported, that is, before the walk goes
        // down. It relies on files coming first; repeating the removal does no harm.
        if (folder == top.string()) fs::remove_all(top / "gone");
        seen.push_back(platform::join(folder, name));
    });
    // The walk must go on past the missing folder, not just survive it.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), (top / "kept/inside").string()), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), (top / "gone/inside").string()), 0);
}

TEST_F(TreeWalk, UnreadableSubFolderIsSkipped) {
    touch("locked/inside");
    touch("open/inside");
    // Lets the other user used below pass through the top folder, so that locked is the one folder
    // closed to it.
    fs::permissions(top, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(top / "open",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(top / "locked", fs::perms::none);
    if (geteuid() != 0) {
        EXPECT_EQ(walk(top.string()), std::vector<std::string>{(top / "open/inside").string()});
        return;
    }
    // Permission bits do not stop root: walk as an ordinary user in a child.
    int fds[2];
    // Results noted in a forked child would not reach the test, so the child sends the paths as
    // text and the checks stay in the parent.
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group goes first: after setuid the process no longer has the right to change it.
        // Exit code 3 means this step failed, 4 that the write did.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        std::string out;
        for (const auto& p : walk(top.string())) out += p + "\n";
        _exit(write(fds[1], out.data(), out.size()) == (ssize_t)out.size() ? 0 : 4);
    }
    // The read loop ends when no write end is open, so the parent has to close its own copy first.
    close(fds[1]);
    std::string got;
    char buf[256];
    // Reads to the end before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got, (top / "open/inside").string() + "\n");
}

// Braces, brackets, dollar signs and backslashes mean something to Tcl. Each name must come back
// unchanged, as plain text.
TEST_F(TreeWalk, NamesThatLookLikeScriptStayAsTheyAre) {
    const std::vector<std::string> names{"a b", "it's",        "{br}",  "[exit 3]",
                                         "$x",  "back\\slash", "中文書"};
    for (const auto& n : names) touch(fs::path(n) / "book.exe");
    auto seen = walk(top.string());
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> want;
    for (const auto& n : names) want.push_back(top.string() + "/" + n + "/book.exe");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
}

}  // namespace
