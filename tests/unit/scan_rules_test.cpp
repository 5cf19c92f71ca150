/*
 * Checks the rules that decide which files a scan reports and how a hit is shown. A file name is
 * split into base and extension, the base is compared with the wanted names, and a hit becomes a
 * row with a display name and its path. The tables call these functions with plain strings, and a
 * flag picks Windows or POSIX separators, so no folder is read.
 */
#include "book_windows/scan_rules.hpp"

#include <gtest/gtest.h>

namespace {
using namespace scan_rules;

// The base and the extension, which keeps its dot, always add up to the name in these cases.
// Leading dots belong to the base, so .hidden has no extension while .hidden.exe has one.
TEST(SplitName, AtTheLastDotUnlessTheDotsLead) {
    struct Case {
        const char *name, *base, *ext;
    } cases[] = {
        {"book.exe", "book", ".exe"},
        {"book.exe.bak", "book.exe", ".bak"},
        {"book", "book", ""},
        {".hidden", ".hidden", ""},
        {"..hidden", "..hidden", ""},
        {".hidden.exe", ".hidden", ".exe"},
        {"a..exe", "a.", ".exe"},
        {"trailing.", "trailing", "."},
        {"", "", ""},
        {"...", "...", ""},
        {"My Novel.EXE", "My Novel", ".EXE"},
        {"書.exe", "書", ".exe"},
    };
    for (const auto& c : cases) {
        auto p = split_name(c.name);
        EXPECT_EQ(p.base, c.base) << c.name;
        EXPECT_EQ(p.extension, c.ext) << c.name;
    }
}

// The base must equal a wanted name byte for byte, blanks and case included. With exe_only the
// extension must also be exactly .exe; without it any extension or none will do. The base of
// book.exe.exe is book.exe, so it does not match book.
TEST(IsHit, ExactBaseNameAndLowerCaseExe) {
    const std::vector<std::string> book{"book"};
    struct Case {
        const char* name;
        bool exe_only, hit;
    } cases[] = {
        {"book.exe", true, true},      {"Book.exe", true, false},     {"book.EXE", true, false},
        {"ebook.exe", true, false},    {"book.exe.bak", true, false}, {"book", true, false},
        {"book", false, true},         {"book.txt", false, true},     {"book .exe", true, false},
        {"book.exe.exe", true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_hit(c.name, book, c.exe_only), c.hit) << c.name;
    // An empty list of wanted names matches nothing.
    EXPECT_FALSE(is_hit("book.exe", {}, true));
    EXPECT_TRUE(is_hit(" a b .exe", {"x", " a b "}, true));
    EXPECT_FALSE(is_hit("a b.exe", {"a  b"}, true));
}

// The name is the folder's last part. A drive or a share root has no such part, so the file's base
// name stands in. In D:/x/C: the last part merely looks like a drive and is used as it is.
TEST(DisplayName, WindowsPathsDrivesAndShares) {
    struct Case {
        const char *folder, *file, *name;
    } cases[] = {
        {"C:/Books", "book.exe", "Books"},
        {"C:/Books\\My Novel", "book.exe", "My Novel"},
        {"C:/", "book.exe", "book"},
        {"C:\\", "book.exe", "book"},
        {"C:", "book.exe", "book"},
        {"//server/share", "book.exe", "book"},
        {"\\\\server\\share\\", "book.exe", "book"},
        {"//server/share/Books", "book.exe", "Books"},
        {"\\\\server\\share\\a\\b c", "book.exe", "b c"},
        {"D:/x/C:", "book.exe", "C:"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_name(c.folder, c.file, true), c.name) << c.folder;
}

// Without the Windows rules C: is an ordinary folder name, and so is the last part of
// //server/share. A trailing slash leaves the last part empty, which again gives the file's base
// name.
TEST(DisplayName, PosixHasOnlyTheSlash) {
    struct Case {
        const char *folder, *file, *name;
    } cases[] = {
        {"/home/u/Books", "book.exe", "Books"},
        {"/home/u/a\\b", "book.exe", "a\\b"},
        {"/", "book.exe", "book"},
        {"/home/u/Books/", "book.exe", "book"},
        {"C:", "book.exe", "C:"},
        {"//server/share", "book.exe", "share"},
        {"relative", "book.exe", "relative"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_name(c.folder, c.file, false), c.name) << c.folder;
}

// A row is the display name, a > and the path. Under Windows rules the backslashes of the path
// become slashes, while the display name is taken from the folder.
TEST(HitRow, ThePartsExamples) {
    EXPECT_EQ(hit_row("C:/Books", "book.exe", "C:/Books\\book.exe", true),
              "Books>C:/Books/book.exe");
    EXPECT_EQ(hit_row("C:/Books\\My Novel", "book.exe", "C:/Books\\My Novel\\book.exe", true),
              "My Novel>C:/Books/My Novel/book.exe");
    EXPECT_EQ(hit_row("C:/", "book.exe", "C:/book.exe", true), "book>C:/book.exe");
    // Here "\\" is part of a name and stays.
    EXPECT_EQ(hit_row("/b/x\\y", "book.exe", "/b/x\\y/book.exe", false), "x\\y>/b/x\\y/book.exe");
    EXPECT_EQ(row_path("a\\b/c", true), "a/b/c");
    EXPECT_EQ(row_path("a\\b/c", false), "a\\b/c");
}

}  // namespace
