#include "book_windows/cache_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;

class CopyName : public test_support::TempDirTest {};

// Here, where only "/" separates: the folder D with an empty sub-folder, and
// a link to that sub-folder beside D.
TEST_F(CopyName, IsTheNameOfTheFolderThePathNames) {
    fs::create_directories(dir / "D/sub");
    fs::create_directory_symlink(dir / "D/sub", dir / "link");
    const std::string d = (dir / "D").string();
    const std::string here = dir.filename().string();
    const std::string parent = dir.parent_path().filename().string();
    struct Case {
        std::string chosen, name;
    } cases[] = {
        // The base name where it is a name of its own.
        {d, "D"},
        {d + "/sub", "sub"},
        {"D", "D"},
        {d + "/../D", "D"},
        {d + "/.hidden", ".hidden"},
        {d + "/...", "..."},
        {d + "/a\\..", "a\\.."},  // "\\" is a character of the name here
        {d + "/x.", "x."},
        // Nothing after the last separator: straight into cache, as before.
        {"", ""},
        {d + "/", ""},
        {d + "/sub/../", ""},
        // "." and "..", taken against the current folder, resolved.
        {d + "/.", "D"},
        {d + "/sub/..", "D"},
        {d + "/sub/../.", "D"},
        {"D/sub/..", "D"},
        {"./D/./sub/..", "D"},
        {".", here},
        {"..", parent},
        {d + "/missing/..", "D"},
        // The system takes ".." after a link: the parent of its target.
        {(dir / "link/..").string(), "D"},
        {(dir / "link/.").string(), "sub"},
        // A root keeps its empty name.
        {"/", ""},
        {"//", ""},
        {"/.", ""},
        {"/..", ""},
        {"/../..", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cache_rules::copy_name(c.chosen), c.name) << c.chosen;
}

}  // namespace
