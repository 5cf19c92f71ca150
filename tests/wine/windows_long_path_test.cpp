// Folders deeper than MAX_PATH under Wine: the walk lists exactly the folder
// it names, the copy and the folders it goes into reach them. The trees are
// made and removed here through the "\\?\" form, whatever the code under test
// does.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "book_windows/scan_rules.hpp"
#include "platform/platform.hpp"
#include "platform/walk.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;

std::wstring wide(const std::string& s) {
    return platform::to_path(s).wstring();
}

std::wstring prefixed(const std::string& absolute) {
    return L"\\\\?\\" + wide(absolute);
}

void make_folder(const std::string& path) {
    if (!CreateDirectoryW(prefixed(path).c_str(), nullptr))
        throw std::runtime_error("cannot make " + path);
}

void make_file(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(prefixed(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + path);
    DWORD done = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(h);
}

// The file's bytes; "<none>" when it cannot be opened.
std::string bytes_of(const std::string& path) {
    HANDLE h = CreateFileW(prefixed(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string out(4096, '\0');
    DWORD got = 0;
    ReadFile(h, out.data(), DWORD(out.size()), &got, nullptr);
    CloseHandle(h);
    out.resize(got);
    return out;
}

DWORD attributes_of(const std::string& path) {
    return GetFileAttributesW(prefixed(path).c_str());
}

void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = d.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(h, &d));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

const int kLevels = 30;

// top\level_01_..\level_02_..\... thirty folders down, a note in each and a
// book at the bottom: about 900 characters. The test's own folder, which is
// the current one, holds things of its own that must never show up.
class DeepTree : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        base = platform::to_utf8(fs::absolute(dir));
        make_file(platform::join(base, "current_folder_only.txt"), "not in the tree");
        make_folder(platform::join(base, "cache"));
        top = platform::join(base, "deep");
        make_folder(top);
        std::string at = top;
        for (int i = 1; i <= kLevels; ++i) {
            at = platform::join(at, level(i));
            make_folder(at);
            make_file(platform::join(at, "note.txt"), "note " + std::to_string(i));
        }
        bottom = at;
        make_file(platform::join(bottom, "book.exe"), "MZ the book");
    }
    void TearDown() override {
        remove_tree(L"\\\\?\\" + wide(base));
        TempDirTest::TearDown();
    }
    static std::string level(int i) {
        char name[40];
        snprintf(name, sizeof name, "level_%02d_abcdefghijklmnopq", i);
        return name;
    }

    std::string base, top, bottom;
};

TEST_F(DeepTree, WalkListsExactlyEveryFolderItNames) {
    ASSERT_GT(bottom.size(), 3u * MAX_PATH);
    std::map<std::string, std::vector<std::string>> seen;
    std::vector<std::string> unlisted;
    platform::walk_options options;
    options.unlisted = [&](const std::string& path, const std::string&) {
        unlisted.push_back(path);
    };
    platform::walk(
        top,
        [&](const platform::folder& f) {
            EXPECT_EQ(seen.count(f.path), 0u) << f.path;
            auto files = f.files;
            std::sort(files.begin(), files.end());
            seen[f.path] = files;
        },
        options);
    EXPECT_TRUE(unlisted.empty()) << unlisted.front();
    ASSERT_EQ(seen.size(), size_t(kLevels + 1));
    std::string at = top;
    EXPECT_TRUE(seen[at].empty());
    for (int i = 1; i <= kLevels; ++i) {
        at = platform::join(at, level(i));
        const std::vector<std::string> want = i == kLevels
                                                  ? std::vector<std::string>{"book.exe", "note.txt"}
                                                  : std::vector<std::string>{"note.txt"};
        EXPECT_EQ(seen[at], want) << "level " << i;
    }
}

// The quick search's part: the walk and its rules give the book at the
// bottom, with the path it really has.
TEST_F(DeepTree, TheSearchFindsTheBookAtTheBottom) {
    const std::string chosen = top;
    std::vector<std::string> found;
    platform::walk(chosen, [&](const platform::folder& f) {
        for (const auto& name : f.files) {
            if (scan_rules::is_hit(name, {"book"}, true))
                found.push_back(
                    scan_rules::hit_row(f.path, name, platform::join(f.path, name), true));
        }
    });
    std::string want_path = platform::join(bottom, "book.exe");
    std::replace(want_path.begin(), want_path.end(), '\\', '/');
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], level(kLevels) + ">" + want_path);
}

// The cache's part: the folders below the destination made, the book and
// its read-only attribute copied, nothing failing.
TEST_F(DeepTree, FoldersAndCopiesReachTheBottom) {
    const std::string dest = platform::join(platform::join(base, "cache"), "deep");
    int copied = 0;
    platform::walk_options options;
    options.unlisted = [&](const std::string& path, const std::string& error) {
        ADD_FAILURE() << path << ": " << error;
    };
    SetFileAttributesW(prefixed(platform::join(bottom, "book.exe")).c_str(),
                       FILE_ATTRIBUTE_READONLY);
    platform::walk(
        top,
        [&](const platform::folder& f) {
            const std::string to = platform::join(dest, f.rel);
            ASSERT_NO_THROW(platform::make_folders(to)) << to;
            for (const auto& name : f.files) {
                ASSERT_NO_THROW(platform::copy_file(platform::to_path(platform::join(f.path, name)),
                                                    platform::to_path(platform::join(to, name))))
                    << name;
                ++copied;
            }
        },
        options);
    EXPECT_EQ(copied, kLevels + 1);
    std::string copy = dest;
    for (int i = 1; i <= kLevels; ++i) copy = platform::join(copy, level(i));
    EXPECT_EQ(bytes_of(platform::join(copy, "book.exe")), "MZ the book");
    EXPECT_EQ(bytes_of(platform::join(copy, "note.txt")), "note 30");
    EXPECT_TRUE(attributes_of(platform::join(copy, "book.exe")) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(prefixed(platform::join(copy, "book.exe")).c_str(), FILE_ATTRIBUTE_NORMAL);

    // Into a folder that is there: the file goes in under its own name.
    ASSERT_NO_THROW(platform::copy_file(platform::to_path(platform::join(bottom, "note.txt")),
                                        platform::to_path(dest)));
    EXPECT_EQ(bytes_of(platform::join(dest, "note.txt")), "note 30");
}

TEST_F(DeepTree, MakingFoldersThatAreThereOrCannotBe) {
    const std::string deeper = platform::join(platform::join(bottom, "new one"), "and another");
    ASSERT_NO_THROW(platform::make_folders(deeper));
    EXPECT_TRUE(attributes_of(deeper) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_NO_THROW(platform::make_folders(deeper));
    EXPECT_NO_THROW(platform::make_folders(deeper + "\\"));
    // A file in the way: the failure names the folder asked for.
    const std::string blocked = platform::join(platform::join(bottom, "note.txt"), "sub");
    try {
        platform::make_folders(blocked);
        FAIL() << "made below a file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(blocked), std::string::npos) << e.what();
    }
}

// A folder that cannot be listed is reported, and nothing else is listed in
// its place, short or deep.
TEST_F(DeepTree, FoldersThatCannotBeListedAreNeverAnother) {
    const std::string cases[] = {
        platform::join(base, "missing"),
        platform::join(bottom, "missing"),
        platform::join(bottom, "note.txt"),
    };
    for (const auto& path : cases) {
        int visited = 0;
        std::string error;
        platform::walk_options options;
        options.unlisted = [&](const std::string&, const std::string& text) { error = text; };
        platform::walk(
            path, [&](const platform::folder&) { ++visited; }, options);
        EXPECT_EQ(visited, 0) << path;
        EXPECT_EQ(error.rfind("cannot list '" + path + "': ", 0), 0u) << error;
        EXPECT_GT(error.size(), path.size() + 16) << error;
    }
}

}  // namespace
