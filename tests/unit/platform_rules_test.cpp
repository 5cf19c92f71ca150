/*
 * Checks the text rules of the platform layer against small tables of input and expected output:
 * quoting one argument for a Windows command line, taking the last part of a path, joining two
 * parts, and turning text into a path and back. Windows paths appear here as plain strings, and no
 * file is opened.
 */
#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace {
using platform::rules::base_name;
using platform::rules::quote_windows_arg;

// Backslashes are doubled just where a quote follows, be it one in the text or the closing one.
// Two backslashes and a quote become 2 * 2 + 1 = 5 backslashes and the quote; the ones in a\b c
// stay single.
TEST(WindowsQuoting, FollowsTheCommandLineConvention) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\Books\\reader.exe", "C:\\Books\\reader.exe"},
        {"C:\\My Books\\reader.exe", "\"C:\\My Books\\reader.exe\""},
        {"a\tb", "\"a\tb\""},
        {"", "\"\""},
        {"say\"hi\"", "say\\\"hi\\\""},
        {"C:\\dir with blank\\", "\"C:\\dir with blank\\\\\""},
        {"C:\\nodir\\", "C:\\nodir\\"},
        {"a\\\\\"b", "a\\\\\\\\\\\"b"},
        {"a b\\\\", "\"a b\\\\\\\\\""},
        {R"(C:\Program Files\say "hi".exe)", R"("C:\Program Files\say \"hi\".exe")"},
        {R"(a\b c)", R"("a\b c")"},
        {R"(\\server\share\x.exe)", R"(\\server\share\x.exe)"},
        {R"(")", R"(\")"},
        {R"(\")", R"(\\\")"},
        {R"(\)", R"(\)"},
        {" ", R"(" ")"},
        {R"(a b\"c\)", R"("a b\\\"c\\")"},
        {"C:\\書 櫃\\a.exe", "\"C:\\書 櫃\\a.exe\""},
        {"a\nb", "a\nb"},  // only blanks and tabs call for quotes
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_arg(c.in), c.out) << c.in;
}

// With true both slashes separate, with false just the forward one. A path that ends in a
// separator has an empty last part.
TEST(BaseName, SeparatorsByConvention) {
    EXPECT_EQ(base_name("C:/Books\\My Novel", true), "My Novel");
    EXPECT_EQ(base_name("C:/Books\\My Novel", false), "Books\\My Novel");
    EXPECT_EQ(base_name("D:/", true), "");
    EXPECT_EQ(base_name("", false), "");
    EXPECT_EQ(base_name("plain", true), "plain");
}

TEST(Join, OneSeparatorUnlessThereIsOne) {
    EXPECT_EQ(platform::join("/a", "b"), "/a/b");
    EXPECT_EQ(platform::join("/a/", "b"), "/a/b");
    EXPECT_EQ(platform::join("/", "b"), "/b");
}

}  // namespace

namespace {

// The bytes ff fe are not valid UTF-8, so a conversion that checks or replaces characters would
// fail here.
TEST(PathText, TextAndPathsRoundTripByteForByte) {
    const std::string cases[] = {
        "", "plain", "中文書/a b.exe", "back\\slash", "a\xff\xfe b", "/abs/{x}/[y]"};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::to_path(c).native(), c) << c;
        EXPECT_EQ(platform::to_utf8(platform::to_path(c)), c) << c;
    }
}

}  // namespace
