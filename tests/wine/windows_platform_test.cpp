// The Windows side of the platform layer, run under Wine. The ANSI code page
// of the run is given by PAGROVO_TEST_CODEPAGE (1252 or 950), which the
// harness sets together with the locale that selects it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "embedded/assets.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::write_bytes;

// Empty when the variable is not set; AnsiCodePage then fails on its first assertion instead of
// testing against the wrong column.
std::string code_page() {
    return platform::get_env("PAGROVO_TEST_CODEPAGE").value_or("");
}

// Test names are UTF-8 text; this takes them to the file system the same way the platform layer
// does.
fs::path u8(const std::string& s) {
    return platform::to_path(s);
}

const std::string kBom = "\xEF\xBB\xBF";
const std::string kLogWords = "無法移動檔案 錯誤";
// kLogWords as code page 950 holds it, spelt out in bytes so the expected value does not come from
// the conversion being tested.
const std::string kLogWordsBig5 =
    "\xB5\x4C\xAA\x6B\xB2\xBE\xB0\xCA\xC0\xC9\xAE\xD7 \xBF\xF9\xBB\x7E";

using Windows = test_support::TempDirTest;

// join adds a backslash only where the first part does not already end in a separator. "D:/" ends
// in one, so its forward slash stays and nothing is added.
TEST_F(Windows, JoinsWithBackslashAndSplitsAtBoth) {
    EXPECT_EQ(platform::separator(), '\\');
    EXPECT_EQ(platform::join("C:\\shelf", "assets"), "C:\\shelf\\assets");
    EXPECT_EQ(platform::join("C:\\shelf\\", "assets"), "C:\\shelf\\assets");
    EXPECT_EQ(platform::join("D:/", "x"), "D:/x");
    EXPECT_TRUE(platform::is_separator('\\'));
    EXPECT_TRUE(platform::is_separator('/'));
}

TEST_F(Windows, AnsiCodePage) {
    struct Case {
        std::string text;
        std::string cp1252, cp950;  // empty: the code page cannot hold it
    };
    // Each code page fails on one row: 950 has no é, 1252 has no Chinese. Plain ASCII has the same
    // bytes in both.
    const Case cases[] = {
        {"plain ascii\r\n", "plain ascii\r\n", "plain ascii\r\n"},
        {"caf\xC3\xA9", "caf\xE9", ""},
        {kLogWords, "", kLogWordsBig5},
    };
    ASSERT_TRUE(code_page() == "1252" || code_page() == "950") << code_page();
    for (const auto& c : cases) {
        const std::string& want = code_page() == "1252" ? c.cp1252 : c.cp950;
        // Text the code page cannot hold must not be quietly replaced by question marks: to_ansi
        // throws, and the other function gives the unchanged UTF-8 behind a byte order mark. Text
        // that fits comes back from both as the same bytes, without a mark.
        if (want.empty()) {
            EXPECT_THROW(platform::to_ansi(c.text), std::runtime_error) << c.text;
            EXPECT_EQ(platform::to_ansi_or_marked_utf8(c.text), kBom + c.text);
        } else {
            EXPECT_EQ(platform::to_ansi(c.text), want);
            EXPECT_EQ(platform::to_ansi_or_marked_utf8(c.text), want);
        }
    }
}

// Names in UTF-8 reach the file system as wide text, whatever the code page.
TEST_F(Windows, ChineseFileNamesOpenWhateverTheCodePage) {
    // Folder and file names are both Chinese, so under 1252 any step that went through the ANSI
    // code page would lose them.
    const std::string folder = platform::join(platform::to_utf8(dir), "書架 背景");
    fs::create_directories(u8(folder));
    const std::string png = platform::join(folder, "圖片.png");
    fs::copy_file(fs::path(SOURCE_DIR) / "src/embedded/pictures/refresh.png", u8(png));
    auto img = picture_io::open(png);
    // The width shows that the picture was really decoded, not just that a file of this name was
    // found.
    EXPECT_EQ(img.width(), 512);
    const std::string ico = platform::join(folder, "圖示.ico");
    fs::copy_file(fs::path(SOURCE_DIR) / "src/embedded/pictures/quenmark.ico", u8(ico));
    EXPECT_EQ(picture_io::open(ico).width(), 32);
}

TEST_F(Windows, NamesAreMatchedWithoutRegardToCase) {
    write_bytes("assets/Bookshelf.ico", "x");
    const std::string asked = platform::join(platform::to_utf8(dir), "assets/bookshelf.ico");
    // The name comes back as asked, small "b" and mixed slashes included, although the file is
    // written as Bookshelf.ico. The read below shows that the file system finds it all the same.
    EXPECT_EQ(platform::resolve_case(asked), asked);
    EXPECT_EQ(read_bytes(u8(platform::resolve_case(asked))), "x");
}

// Copies the marker under name into folder and starts it from there.
class StartProcess : public test_support::TempDirTest {
  protected:
    // Gives what the marker recorded about its own start. The marker writes beside itself, so each
    // case needs a folder of its own, or the record of an earlier start would be taken for the new
    // one.
    std::string record_after_start(const std::string& folder, const std::string& name) {
        fs::create_directories(u8(folder));
        const std::string exe = platform::join(folder, name);
        fs::copy_file(MARKER_EXE, u8(exe));
        platform::start_process(exe);
        const fs::path record = u8(platform::join(folder, "marker-record.txt"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The started program runs on its own, so its record is polled for, for 30 seconds at
        // most. The marker renames a finished file into place, so once the record exists it is
        // complete.
        while (!fs::exists(record) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return read_bytes(record);
    }
};

TEST_F(StartProcess, PathAloneQuotedByTheWindowsRule) {
    struct Case {
        std::string folder, name, cmdline;  // cmdline with {} for the folder
    };
    const std::string top = platform::to_utf8(dir);
    // Only a path with a space is quoted, and then as a whole. "tail\" already ends in a
    // separator, so join adds none and the name follows {} directly. The unquoted rows count on
    // the temporary folder having no space in its own path.
    const Case cases[] = {
        {"plain", "book.exe", "{}\\book.exe"},
        {"書 架", "我的 書.exe", "\"{}\\我的 書.exe\""},
        {"tail\\", "b.exe", "{}b.exe"},
    };
    for (const auto& c : cases) {
        const std::string folder = platform::join(top, c.folder);
        std::string want = c.cmdline;
        want.replace(want.find("{}"), 2, folder);
        // The current folder expected is top, the test's own, not the folder of the book: the
        // started program inherits it.
        EXPECT_EQ(record_after_start(folder, c.name),
                  "cmdline=" + want + "\r\ncwd=" + top + "\r\n");
    }
}

TEST_F(StartProcess, MissingExecutableFailsWithTheSystemsText) {
    try {
        platform::start_process(platform::join(platform::to_utf8(dir), "沒有.exe"));
        FAIL() << "started";
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        // The message has to be the system's wording, not a bare "error" with a number.
        EXPECT_EQ(std::string(e.what()).find("error "), std::string::npos) << e.what();
    }
}

// "%1 is not a valid Win32 application": the place is filled with the book.
TEST_F(StartProcess, NotAProgramFailsWithTheBookInTheText) {
    const std::string book = platform::join(platform::to_utf8(dir), "不是程式.exe");
    // The file exists and is named like a program, so the start fails on its contents and not on a
    // missing file.
    write_bytes(u8(book), "just some text, no program\r\n");
    try {
        platform::start_process(book);
        FAIL() << "started";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.find("%1"), std::string::npos) << text;
        EXPECT_NE(text.find(book), std::string::npos) << text;
        EXPECT_EQ(text.find("error "), std::string::npos) << text;
    }
}

// build/data.txt: keys from the file's own name after the last "\".
TEST_F(Windows, PackerKeysAndCodePage) {
    write_bytes("assets/sub/a.png", "a");
    write_bytes("assets/b.ico", "b");
    embedded::auto_convert();
    // The folder "sub" is not part of the key, and the dot becomes an underscore: a.png gives
    // a_png. Values are base64, "a" being "YQ==". Files directly in assets come before those of
    // its subfolder, and lines end in CR LF.
    EXPECT_EQ(read_bytes("build/data.txt"), "b_ico = \"Yg==\"\r\na_png = \"YQ==\"\r\n");

    // The key now needs the ANSI code page. 950 writes 書 as AE D1; 1252 cannot hold it, so the
    // packing throws and none of the lines from the first run are left in data.txt.
    write_bytes(u8("assets/書.png"), "c");
    if (code_page() == "950") {
        embedded::auto_convert();
        EXPECT_NE(read_bytes("build/data.txt").find("\xAE\xD1_png = \"Yw==\"\r\n"),
                  std::string::npos);
    } else {
        EXPECT_THROW(embedded::auto_convert(), std::runtime_error);
        EXPECT_EQ(read_bytes("build/data.txt"), "");
    }
}

TEST_F(Windows, CopyKeepsTheReadOnlyAttribute) {
    write_bytes("ro.txt", "keep");
    // On Windows, taking away all the write permissions sets the read-only attribute, and the
    // permissions read back from the copy below show whether it came along.
    fs::permissions("ro.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    platform::copy_file(u8("ro.txt"), u8("拷貝.txt"));
    EXPECT_EQ(read_bytes(u8("拷貝.txt")), "keep");
    EXPECT_EQ(fs::status(u8("拷貝.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
    // That a second copy onto it fails is left to Windows: Wine run as root
    // writes into read-only files.
    fs::permissions(u8("拷貝.txt"), fs::perms::owner_write, fs::perm_options::add);
    // Windows does not delete read-only files, so both get their write permission back before the
    // temporary folder is cleared.
    fs::permissions("ro.txt", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
