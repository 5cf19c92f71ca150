/*
 * Runs platform::walk and platform::copy_file on real files, links, pipes and permission bits
 * below a temporary folder. The fixture collects the folders that the walk hands to its callback,
 * and the free helpers build paths and repeatable content. Root ignores permission bits, so the
 * tests that depend on them run that part in a forked child without root rights. A gtest failure
 * in the child would not reach the parent, so such a body returns a number, 0 for success, which
 * the parent checks. Both processes share the files on disk, so content can still be compared
 * afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "file_size_limit.hpp"
#include "platform/platform.hpp"
#include "platform/walk.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;
using platform::folder;

std::string read(const fs::path& p) {
    return test_support::read_bytes(p);
}

void write(const fs::path& p, const std::string& content, mode_t mode = 0644) {
    test_support::write_file(p, content, mode);
}

using test_support::mode_of;

void copy_file(const std::string& src, const std::string& dst) {
    platform::copy_file(platform::to_path(src), platform::to_path(dst));
}

// The content is computed from the index, so a test can build it again for comparison: byte 7 is
// (917 + 1) & 0xff = 150. It repeats after 1792 bytes, not after a power of two, so a 4096-byte
// block written one block too far shows up as a difference.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 7) & 0xff);
    return s;
}

// Runs fn as the unprivileged user "nobody" in a child when we are root (root
// ignores permission bits); fn's result is the child's exit code.
int as_unprivileged(const std::function<int()>& fn) {
    if (::geteuid() != 0) return fn();
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, since setgid needs the rights that setuid gives up. _exit ends the
        // child without running the test program's exit work a second time.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 98 means the child did not exit normally and 99 that it could not give up its rights; both
    // lie outside the small numbers the tests return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

class CopyTree : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Reachable by the unprivileged child too.
        ::chmod(dir.c_str(), 0777);
    }
    void TearDown() override {
        // Permissions are opened up again so that the tree can be deleted without root rights. An
        // entry gets its chmod before increment steps into it, so a folder with mode 0 can be
        // listed by then. Links are passed over because chmod would change their target.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink()) ::chmod(it->path().c_str(), 0777);
        TempDirTest::TearDown();
    }
    std::vector<folder> walk(const fs::path& root, const std::string& skip = "") {
        std::vector<folder> seen;
        platform::walk_options options;
        options.skip = skip;
        platform::walk(
            root.string(), [&](const folder& f) { seen.push_back(f); }, options);
        return seen;
    }
};

std::set<std::string> as_set(const std::vector<std::string>& v) {
    return {v.begin(), v.end()};
}

TEST_F(CopyTree, WalksTopDownWithEveryFolderAndItsFiles) {
    fs::path src = dir / "src";
    write(src / "a.txt", "a");
    write(src / "b.bin", "");
    write(src / "one/x", "x");
    write(src / "one/deep/y", "y");
    fs::create_directories(src / "one/empty");
    fs::create_directories(src / "two/empty");
    write(src / "two/z", "z");

    auto seen = walk(src);
    std::map<std::string, std::set<std::string>> by_rel;
    std::vector<std::string> order;
    for (const auto& f : seen) {
        EXPECT_EQ(f.path, f.rel == "." ? src.string() : (src / f.rel).string());
        by_rel[f.rel] = as_set(f.files);
        order.push_back(f.rel);
    }
    std::map<std::string, std::set<std::string>> want = {
        {".", {"a.txt", "b.bin"}}, {"one", {"x"}}, {"one/deep", {"y"}},
        {"one/empty", {}},         {"two", {"z"}}, {"two/empty", {}},
    };
    // The map would hide a folder visited twice, which is why the number of visits is compared
    // next.
    EXPECT_EQ(by_rel, want);
    ASSERT_EQ(order.size(), want.size());
    EXPECT_EQ(order[0], ".");
    // Depth-first: a folder comes after its parent, and each subtree is whole
    // before the next sibling starts.
    for (size_t i = 1; i < order.size(); ++i) {
        std::string parent = fs::path(order[i]).parent_path().string();
        if (parent.empty()) parent = ".";
        auto at = std::find(order.begin(), order.end(), parent) - order.begin();
        ASSERT_LT(size_t(at), i) << order[i];
        // Whatever came between a parent and this folder must lie below that parent. one/deep may
        // stand between one and one/empty because it begins with "one/"; two may not. rfind at
        // position 0 is a starts-with test, and the root's empty prefix accepts any name.
        for (size_t j = size_t(at) + 1; j < i; ++j) {
            EXPECT_EQ(order[j].rfind(parent == "." ? "" : parent + "/", 0), 0u)
                << order[j] << " between " << parent << " and " << order[i];
        }
    }
}

TEST_F(CopyTree, ListsEachFolderWhenItIsReached) {
    fs::path src = dir / "src";
    fs::create_directories(src / "later");
    std::vector<folder> seen;
    platform::walk(src.string(), [&](const folder& f) {
        // The file is made while the root is being visited, so it is found only if the walk lists
        // the folder after this callback returns, not when it first sees it.
        if (f.rel == ".") write(src / "later/made_meanwhile", "m");
        seen.push_back(f);
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].files, std::vector<std::string>{"made_meanwhile"});
}

TEST_F(CopyTree, LinksToFoldersAreNeitherEnteredNorListed) {
    fs::path src = dir / "src";
    write(dir / "elsewhere/secret", "s");
    write(src / "real.txt", "r");
    fs::create_symlink(dir / "elsewhere", src / "folder_link");
    fs::create_symlink(src / "real.txt", src / "file_link");
    fs::create_symlink(dir / "missing", src / "dangling");
    auto seen = walk(src);
    ASSERT_EQ(seen.size(), 1u);
    // folder_link is absent from the files and got no visit, while links to a file or to nothing
    // count as files.
    EXPECT_EQ(as_set(seen[0].files), (std::set<std::string>{"real.txt", "file_link", "dangling"}));
}

TEST_F(CopyTree, EmptyMissingAndFilePathsYieldNothing) {
    write(dir / "plain", "p");
    fs::path old = fs::current_path();
    fs::current_path(dir);  // an empty path must not mean the current folder
    EXPECT_TRUE(walk("").empty());
    fs::current_path(old);
    EXPECT_TRUE(walk(dir / "missing").empty());
    EXPECT_TRUE(walk(dir / "plain").empty());
}

TEST_F(CopyTree, SkipsTheDestinationBelowTheRootButNotTheRootItself) {
    fs::path src = dir / "src";
    write(src / "f", "f");
    write(src / "cache/src/old", "o");
    write(src / "cache/other", "c");
    // skip is matched against the full path, so cache/src is left out although the root has the
    // same last name. Given as the root itself, it is still walked, as the second half shows.
    auto dest = (src / "cache/src").string();
    std::set<std::string> rels;
    for (const auto& f : walk(src, dest)) rels.insert(f.rel);
    EXPECT_EQ(rels, (std::set<std::string>{".", "cache"}));

    auto self = (src / "cache/src").string();
    auto inside = walk(src / "cache/src", self);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].files, std::vector<std::string>{"old"});
}

TEST_F(CopyTree, FoldersThatCannotBeListedAreSkippedSilently) {
    fs::path src = dir / "src";
    write(src / "open/f", "f");
    write(src / "closed/hidden", "h");
    write(src / "closed/below/deeper", "d");
    ::chmod((src / "closed").c_str(), 0);
    // Neither closed nor the folder below it may appear, and the walk must still reach the sibling
    // open.
    int rc = as_unprivileged([&] {
        std::set<std::string> rels;
        for (const auto& f : walk(src)) rels.insert(f.rel);
        if (rels != std::set<std::string>{".", "open"}) return 1;
        // The chosen folder itself unlistable: nothing at all.
        return walk(src / "closed").empty() ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(CopyTree, FoldersThatCannotBeListedAreReportedWhenAsked) {
    fs::path src = dir / "src";
    write(src / "open/f", "f");
    write(src / "closed/hidden", "h");
    ::chmod((src / "closed").c_str(), 0);
    int rc = as_unprivileged([&] {
        std::vector<std::string> told;
        platform::walk_options options;
        options.unlisted = [&](const std::string& path, const std::string& error) {
            told.push_back(path + "|" + error);
        };
        std::set<std::string> rels;
        platform::walk(
            src.string(), [&](const folder& f) { rels.insert(f.rel); }, options);
        const std::string closed = (src / "closed").string();
        if (rels != std::set<std::string>{".", "open"}) return 1;
        if (told !=
            std::vector<std::string>{closed + "|cannot list '" + closed + "': Permission denied"})
            return 2;
        told.clear();
        platform::walk(
            closed, [&](const folder&) { told.push_back("visited"); }, options);
        // A visit would have added "visited" to the same list, so a single entry that begins with
        // the path proves a report and no visit.
        if (told.size() != 1 || told[0].rfind(closed + "|", 0) != 0) return 3;
        // An empty root names no folder: nothing to tell.
        told.clear();
        platform::walk(
            "", [&](const folder&) {}, options);
        return told.empty() ? 0 : 4;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(CopyTree, CopiesContentAndPermissionBits) {
    // The big file is 5242883 bytes, three past a 5 MiB boundary, so a last partial block has to
    // be copied too.
    struct Case {
        const char* name;
        size_t size;
        mode_t mode;
    } cases[] = {
        {"empty", 0, 0644},
        {"small", 5, 0600},
        {"exe", 4096, 0755},
        {"ro", 100, 0444},
        {"big", (5u << 20) + 3, 0640},
        {"setid", 10, 06755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path src = dir / "src" / c.name, dst = dir / "dst" / c.name;
        std::string content = pattern(c.size);
        write(src, content, c.mode);
        fs::create_directories(dst.parent_path());
        copy_file(src.string(), dst.string());
        EXPECT_EQ(read(dst), content);
        // The set-user-ID and set-group-ID bits are not carried over: 06755 & 0777 leaves 0755.
        // The source keeps them.
        EXPECT_EQ(mode_of(dst), c.mode & 0777);
        EXPECT_EQ(mode_of(src), c.mode);
    }
}

TEST_F(CopyTree, ReplacesWhatIsThereAndCopiesIntoAFolder) {
    write(dir / "src", "new");
    // The old content is 10000 bytes and the new one 3, so a copy that did not cut the file short
    // would leave a tail.
    write(dir / "dst", pattern(10000), 0444);
    copy_file((dir / "src").string(), (dir / "dst").string());
    EXPECT_EQ(read(dir / "dst"), "new");

    fs::create_directories(dir / "into");
    copy_file((dir / "src").string(), (dir / "into").string());
    EXPECT_EQ(read(dir / "into/src"), "new");

    // Linked file: its content is copied, not the link.
    fs::create_symlink(dir / "src", dir / "link");
    copy_file((dir / "link").string(), (dir / "from_link").string());
    EXPECT_FALSE(fs::is_symlink(dir / "from_link"));
    EXPECT_EQ(read(dir / "from_link"), "new");
}

// Four of the five pairs reach the file by two different paths, so the check has to go by the
// identity of the file, not by its name. Emptying the target before that check would destroy the
// source.
TEST_F(CopyTree, CopyOntoItselfFailsAndKeepsTheFile) {
    const std::string content = pattern(70000);
    write(dir / "f", content, 0640);
    fs::create_hard_link(dir / "f", dir / "hard");
    fs::create_symlink(dir / "f", dir / "soft");
    fs::create_directories(dir / "d");
    fs::create_symlink(dir / "f", dir / "d/f");
    const std::pair<fs::path, fs::path> cases[] = {
        {dir / "f", dir / "f"},    {dir / "f", dir / "hard"}, {dir / "f", dir / "soft"},
        {dir / "hard", dir / "f"}, {dir / "f", dir / "d"},  // into the folder, where a link to f
                                                            // sits
    };
    for (const auto& [src, dst] : cases) {
        SCOPED_TRACE(src.string() + " -> " + dst.string());
        try {
            copy_file(src.string(), dst.string());
            ADD_FAILURE() << "copied onto itself";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("are the same file"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(read(dir / "f"), content);
        EXPECT_EQ(mode_of(dir / "f"), 0640u);
    }
}

TEST_F(CopyTree, FailuresHaveATextAndTouchNoSource) {
    write(dir / "ok", "ok");
    // Opening a pipe for reading blocks until there is a writer, so a copy that tried it would
    // hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // With a folder as destination the copy goes to the source's name inside it, so full/ok leads
    // to full/ok/ok.
    fs::create_directories(dir / "full/ok/ok");  // the entry inside is a folder too
    fs::create_directories(dir / "dstfifo");
    ASSERT_EQ(::mkfifo((dir / "dstfifo/ok").c_str(), 0644), 0);
    const std::pair<fs::path, fs::path> cases[] = {
        {dir / "pipe", dir / "out1"},       // a named pipe is not read (nor waited on)
        {dir / "dangling", dir / "out2"},   // a link to nothing
        {dir / "missing", dir / "out3"},    // no such file
        {dir / "ok", dir / "full/ok"},      // the folder's entry is a folder too
        {dir / "ok", dir / "no/such/out"},  // the destination folder is missing
        {dir / "ok", dir / "dstfifo"},      // a pipe where the copy must go
        {dir, dir / "out4"},                // a folder is not a file
    };
    for (const auto& [src, dst] : cases) {
        SCOPED_TRACE(src.string() + " -> " + dst.string());
        try {
            copy_file(src.string(), dst.string());
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_GT(std::string(e.what()).size(), 5u);
        }
    }
    EXPECT_EQ(read(dir / "ok"), "ok");
    EXPECT_FALSE(fs::exists(dir / "out1"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

TEST_F(CopyTree, FullDiskFailsTheCopy) {
    write(dir / "big", pattern(200000));
    {
        // The limit stands in for a full disk, since 200000 bytes do not fit under 50000. The
        // inner block ends its life before the source is read back.
        test_support::FileSizeLimit full(50000);
        EXPECT_THROW(copy_file((dir / "big").string(), (dir / "copy").string()),
                     std::runtime_error);
    }
    EXPECT_EQ(read(dir / "big"), pattern(200000));
}

TEST_F(CopyTree, PermissionsStopAnUnprivilegedCopy) {
    write(dir / "src", "new", 0644);
    write(dir / "readonly_dst", "old", 0444);
    write(dir / "unreadable", "u", 0);
    ::chmod((dir / "src").c_str(), 0644);
    int rc = as_unprivileged([&] {
        auto fails = [](const fs::path& s, const fs::path& d) {
            try {
                copy_file(s.string(), d.string());
                return false;
            } catch (const std::runtime_error& e) {
                return std::string(e.what()).find("Permission denied") != std::string::npos;
            }
        };
        if (!fails(dir / "src", dir / "readonly_dst")) return 1;
        if (!fails(dir / "unreadable", dir / "out")) return 2;
        // A read-only source gives a read-only copy, which the next run cannot
        // replace.
        ::mkdir((dir / "mine").c_str(), 0755);
        // The child makes these files itself so that it owns them and may set their mode. The
        // temporary stream closes at the end of the statement, so v1 is in the file before the
        // copy.
        std::ofstream(dir / "mine/ro") << "v1";
        ::chmod((dir / "mine/ro").c_str(), 0444);
        // The first copy succeeds and takes over mode 0444, so the second finds its target closed
        // to writing.
        copy_file((dir / "mine/ro").string(), (dir / "mine/copy").string());
        if (!fails(dir / "mine/ro", dir / "mine/copy")) return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read(dir / "readonly_dst"), "old");
}

}  // namespace
