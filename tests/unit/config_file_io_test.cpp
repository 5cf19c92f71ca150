// Reading config.ini strictly and replacing it without ever leaving half a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/config_text.hpp"
#include "as_nobody.hpp"
#include "file_size_limit.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;

class ConfigFileIo : public test_support::TempDirTest {
  protected:
    void put(const std::string& bytes) { test_support::write_bytes(file, bytes); }
    std::string get() { return test_support::read_bytes(file); }
    size_t entries() { return size_t(std::distance(fs::directory_iterator(dir), {})); }

    const std::string file = "config.ini";
};

using test_support::FileSizeLimit;

TEST_F(ConfigFileIo, ReadGivesTheBytesAndRefusesBadUtf8) {
    put("\xEF\xBB\xBF"
        "Add>a~b\r\n");
    EXPECT_EQ(config_text::read_text_file(file),
              "\xEF\xBB\xBF"
              "Add>a~b\r\n");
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
    EXPECT_TRUE(config_text::exists(file));
    EXPECT_TRUE(config_text::is_folder(file));
    EXPECT_THROW(config_text::read_text_file(file), std::runtime_error);
}

TEST_F(ConfigFileIo, WriteReplacesWithCrLfAndLeavesNothingBeside) {
    put("old\n");
    config_text::write_text_file(file, "a\nb\rc\r\n");
    EXPECT_EQ(get(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(entries(), 1u);
    config_text::write_text_file(file, "");
    EXPECT_EQ(get(), "");
}

TEST_F(ConfigFileIo, WriteKeepsTheFileMode) {
    put("old\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    config_text::write_text_file(file, "new\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ConfigFileIo, FailedWritePartWayKeepsTheOldText) {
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
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(), "new");
}

TEST_F(ConfigFileIo, ChainOfLinksEndsAtTheFileNotMadeYet) {
    fs::create_directory("real");
    fs::create_symlink(dir / "second.ini", "first.ini");  // absolute
    fs::create_symlink("real/config.ini", "second.ini");  // relative to its folder
    config_text::write_text_file("first.ini", "a\n");
    EXPECT_TRUE(fs::is_symlink("first.ini"));
    EXPECT_TRUE(fs::is_symlink("second.ini"));
    EXPECT_EQ(test_support::read_bytes("real/config.ini"), "a\r\n");
}

// As nobody: a writable file in a folder that takes no new file.
class InPlace : public ConfigFileIo {
  protected:
    void SetUp() override {
        ConfigFileIo::SetUp();
        ::chmod(dir.c_str(), 0777);
        fs::create_directory("closed");
        test_support::write_file(path, old_text, 0666);
        ::chmod("closed", 0555);
    }
    const std::string path = "closed/config.ini";
    const std::string old_text = "Add>{R}~{p}\r\n" + std::string(2000, '#') + "\r\n";
};

TEST_F(InPlace, ShorterTextLeavesNoTail) {
    auto r = test_support::as_nobody([&] {
        config_text::write_text_file(path, "short\n");
        return std::string();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_support::read_bytes(path), "short\r\n");
    EXPECT_EQ(test_support::mode_of(path), 0666u);
}

TEST_F(InPlace, FailurePartWayPutsTheOldTextBack) {
    auto r = test_support::as_nobody([&] {
        FileSizeLimit limit(2500);
        try {
            config_text::write_text_file(path, std::string(3000, 'x'));
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("written");
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.report, "無法寫入設定檔 closed/config.ini: File too large");
    EXPECT_EQ(test_support::read_bytes(path), old_text);
    EXPECT_EQ(test_support::mode_of(path), 0666u);
}

TEST_F(InPlace, AFileOfAnotherOwnerKeepsItsOwner) {
    // The folder takes new files, but a new file could not be root's.
    ::chmod("closed", 0777);
    auto r = test_support::as_nobody([&] {
        config_text::write_text_file(path, "new\n");
        return std::string();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_support::read_bytes(path), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(std::distance(fs::directory_iterator("closed"), {}), 1);
}

}  // namespace
