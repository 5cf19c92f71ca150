// Where a cache copy goes on Windows: the chosen folder's name as Windows
// itself resolves the path, never "." or "..", a root straight into cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "book_windows/cache_rules.hpp"
#include "platform/platform.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;

using CacheName = test_support::TempDirTest;

TEST_F(CacheName, IsTheNameOfTheFolderWindowsOpens) {
    fs::create_directories(dir / "D" / "sub");
    const std::string d = platform::to_utf8(dir / "D");
    const std::string here = platform::to_utf8(dir.filename());
    const std::string drive = platform::to_utf8(dir.root_name());  // "C:"
    struct Case {
        std::string chosen, name;
    } cases[] = {
        {d, "D"},
        {d + "\\sub", "sub"},
        {d + "/sub", "sub"},
        // The chooser's slashes and the system's backslashes alike.
        {d + "/sub/..", "D"},
        {d + "\\sub\\..", "D"},
        {d + "\\.", "D"},
        {"D\\sub\\..", "D"},
        {".", here},
        // Windows drops trailing dots and blanks.
        {d + "\\sub.", "sub"},
        {d + "\\sub ", "sub"},
        {d + "\\...", "D"},  // "..." is the folder itself
        {d + "\\sub\\. .", "sub"},
        {d + "\\sub\\.. ", "sub"},
        // "C:x" is x in the drive's current folder, which is here.
        {drive + "D", "D"},
        // Roots have no name of their own.
        {drive + "/", ""},
        {drive + "\\", ""},
        {drive + "/..", ""},
        {drive + "\\.", ""},
        {"", ""},
        {d + "\\", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cache_rules::copy_name(c.chosen), c.name) << c.chosen;
}

}  // namespace
