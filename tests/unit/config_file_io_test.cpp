// Reading config.ini strictly and replacing it without ever leaving half a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/config_text.hpp"
#include "file_size_limit.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;

// Works on a relative config.ini in the test's temporary folder. The helpers put and get bypass
// the code under test, so they show the raw bytes.
class ConfigFileIo : public test_support::TempDirTest {
  protected:
    void put(const std::string& bytes) { test_support::write_bytes(file, bytes); }
    std::string get() { return test_support::read_bytes(file); }
    // A default-made iterator marks the end. A count of 1 means config.ini stands alone, with no
    // temporary file left beside it.
    size_t entries() { return size_t(std::distance(fs::directory_iterator(dir), {})); }

    const std::string file = "config.ini";
};

using test_support::FileSizeLimit;

TEST_F(ConfigFileIo, ReadGivesTheBytesAndRefusesBadUtf8) {
    // The literal is split because "Add" would be read as more hex digits of the escape. The byte
    // order mark and CR LF come back unchanged.
    put("\xEF\xBB\xBF"
        "Add>a~b\r\n");
    EXPECT_EQ(config_text::read_text_file(file),
              "\xEF\xBB\xBF"
              "Add>a~b\r\n");
    // The two bytes start a three-byte character that the brace cuts short. They stand on the
    // second line, which the message must name.
    put("# ok\r\nAdd>{\xE6\x9B}~{b}\r\n");
    try {
        config_text::read_text_file(file);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("第 2 行"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
    }
}

TEST_F(ConfigFileIo, ReadFailsForMissingFileAndFolder) {
    EXPECT_THROW(config_text::read_text_file(file), std::runtime_error);
    EXPECT_FALSE(config_text::exists(file));
    fs::create_directory(file);
    // exists is true for a folder too, so is_folder is needed to tell them apart.
    EXPECT_TRUE(config_text::exists(file));
    EXPECT_TRUE(config_text::is_folder(file));
    EXPECT_THROW(config_text::read_text_file(file), std::runtime_error);
}

TEST_F(ConfigFileIo, WriteReplacesWithCrLfAndLeavesNothingBeside) {
    put("old\n");
    // A lone LF, a lone CR and a CR LF each end up as one CR LF; the existing pair is not doubled.
    config_text::write_text_file(file, "a\nb\rc\r\n");
    EXPECT_EQ(get(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(entries(), 1u);
    config_text::write_text_file(file, "");
    EXPECT_EQ(get(), "");
}

TEST_F(ConfigFileIo, WriteKeepsTheFileMode) {
    put("old\n");
    // Mode 0640, which the replaced file must still have afterwards.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    config_text::write_text_file(file, "new\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ConfigFileIo, FailedWritePartWayKeepsTheOldText) {
    // Written before the limit applies, as its 2015 bytes would not fit under it.
    const std::string old_text = "Add>{R}~{p}\r\n" + std::string(2000, '#') + "\r\n";
    put(old_text);
    {
        FileSizeLimit limit(1000);
        // Half of the new text would fit: the failure comes part-way.
        EXPECT_THROW(config_text::write_text_file(file, std::string(3000, 'x')),
                     std::runtime_error);
    }
    EXPECT_EQ(get(), old_text);
    EXPECT_EQ(entries(), 1u) << "the unfinished new file is removed";
}

TEST_F(ConfigFileIo, WriteIntoAMissingFolderFails) {
    EXPECT_THROW(config_text::write_text_file("no/config.ini", "x"), std::runtime_error);
    EXPECT_EQ(entries(), 0u);
}

TEST_F(ConfigFileIo, WriteThroughALinkReplacesItsTarget) {
    put("old\n");
    fs::path link = "link.ini";
    fs::create_symlink(file, link);
    config_text::write_text_file(link.string(), "new");
    // The link itself must stay a link; the new text goes into config.ini behind it.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(), "new");
}

}  // namespace
