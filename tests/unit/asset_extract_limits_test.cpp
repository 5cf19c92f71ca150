// Extraction where the system refuses: a full disk, a folder that takes no
// new folder. These need POSIX limits and a user that is not root, so they
// stay out of the Windows build's tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "as_nobody.hpp"
#include "embedded/assets.hpp"
#include "embedded/rows.hpp"
#include "file_size_limit.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (auto l : embedded::split_lines(text)) out.emplace_back(l);
    return out;
}

void expect_nothing_left(const fs::path& dir) {
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_TRUE(fs::is_empty(dir));
}

class ExtractRefused : public test_support::TempDirTest {};

TEST_F(ExtractRefused, FileThatCannotBeWrittenRemovesWhatWasWritten) {
    const std::string block = "a_png = \"QQ==\"\nb_png = \"" +
                              embedded::encode_base64(std::string(5000, 'b')) +
                              "\"\nc_png = \"QQ==\"\n";
    testing::internal::CaptureStdout();
    {
        test_support::FileSizeLimit limit(1000);  // as a full disk
        EXPECT_THROW(embedded::extract(block), std::runtime_error);
    }
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStdout()),
              std::vector<std::string>{"a.png 解壓完成!"});
    expect_nothing_left(dir);
}

TEST_F(ExtractRefused, StartFolderThatTakesNoFolder) {
    ::chmod(dir.c_str(), 0555);
    auto r = test_support::as_nobody([] {
        try {
            embedded::extract("a_png = \"QQ==\"\n");
        } catch (const std::exception&) {
            return std::string("failed in ") + fs::current_path().string();
        }
        return std::string("extracted");
    });
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.report, "failed in " + dir.string());
    EXPECT_EQ(r.out, "");
    expect_nothing_left(dir);
}

}  // namespace
