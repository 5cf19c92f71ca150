/*
 * Feeds blocks of rows to the extraction and checks three results: the notes on standard output,
 * the files in "assets" and the working directory. Each test starts in its own temporary folder. A
 * successful extraction leaves the working directory inside "assets", so later checks build their
 * paths from the absolute dir. Lines that are no rows get a note and the run goes on, while a row
 * whose text cannot be decoded throws and undoes the whole run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded/assets.hpp"
#include "embedded/rows.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::write_bytes;

// The order matters: notes and rows of the shipped block are compared with this list position by
// position. Where a folder is listed, a sorted copy is used instead.
const std::vector<std::string> catalogue = {
    "add_book.ico",      "add_book.png",   "beach_ball.png", "Bookshelf.ico",   "download.ico",
    "download.png",      "download2.png",  "quenmark.ico",   "quenmark.png",    "IMG_0228.JPG",
    "open_book.ico",     "open_book.png",  "refresh.png",    "search_icon.ico", "search_icon.png",
    "settings_icon.png", "transparent.png"};

const fs::path shipped = fs::path(SOURCE_DIR) / "src/embedded/pictures";

// split_lines gives views into the text, so each line is copied into a string that can outlive it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (auto l : embedded::split_lines(text)) out.emplace_back(l);
    return out;
}

// Google Test allows one capture of standard output at a time. The capture is therefore ended on a
// throw too, before the exception goes on to the caller; otherwise the next CaptureStdout would
// abort the run.
std::string run_extract(std::string_view block) {
    testing::internal::CaptureStdout();
    try {
        embedded::extract(block);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// Sorted because directory_iterator promises no order. Folders are listed as well, so a leftover
// sub-folder shows up.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Extract : public test_support::TempDirTest {};

TEST_F(Extract, ShippedBlockWritesTheCatalogue) {
    const fs::path start = dir;
    testing::internal::CaptureStdout();
    embedded::auto_extract();
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(fs::current_path(), start / "assets");
    std::vector<std::string> notes;
    for (const auto& name : catalogue) notes.push_back(name + " 解壓完成!");
    EXPECT_EQ(lines_of(out), notes);

    auto sorted = catalogue;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(files_in(start / "assets"), sorted);
    for (const auto& name : catalogue)
        EXPECT_EQ(read_bytes(start / "assets" / name), read_bytes(shipped / name)) << name;
}

TEST_F(Extract, ShippedBlockShape) {
    const std::string_view block = embedded::data;
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(block.back(), '\n');
    // The shipped rows end in a bare LF, unlike the packer's output, which ends each row in CR LF.
    EXPECT_EQ(block.find('\r'), std::string_view::npos);
    auto lines = embedded::split_lines(block);
    // Must stop here on a mismatch, as the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), catalogue.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(std::string(lines[i]),
                  embedded::make_row(catalogue[i], read_bytes(shipped / catalogue[i])))
            << catalogue[i];
    }
}

TEST_F(Extract, LinesThatAreNoRowsGetTheirNote) {
    const std::string good = "a_png = \"" + embedded::encode_base64("A") + "\"";
    const std::string block =
        "\n"                         // empty line
        " x_png = \"QQ==\"\n"        // leading blank
        "xpng = \"QQ==\"\n"          // no "_"
        "x_ = \"QQ==\"\n"            // empty extension
        "x.y_png = \"QQ==\"\n"       // dot
        "x-y_png = \"QQ==\"\n"       // hyphen
        "x y_png = \"QQ==\"\n"       // blank
        "\xc3\xa9_png = \"QQ==\"\n"  // non-ASCII letter
        "x_png = \"QQ==\n" +         // no closing quote
        good +
        "\n";
    std::string out = run_extract(block);
    // One note for each of the nine bad lines, the empty one included. The good row comes last to
    // show that none of them ends the run.
    std::vector<std::string> notes(9, "無法解析該資訊格式！");
    notes.push_back("a.png 解壓完成!");
    EXPECT_EQ(lines_of(out), notes);
    EXPECT_EQ(files_in(dir / "assets"), std::vector<std::string>{"a.png"});
    EXPECT_EQ(read_bytes(dir / "assets/a.png"), "A");
}

TEST_F(Extract, RowForms) {
    // The length is given because the bytes hold a NUL; without it the string would end after the
    // first three.
    std::string bytes("\r\n\n\0\x1a\xff\r", 7);  // no translation of any byte
    const std::string b64 = embedded::encode_base64(bytes);
    // The encoded text ends at the next quote, so what trails it is ignored. The two twice_bin
    // rows decode to "A" and then "B", and the later one wins.
    const std::string block = "IMG_0228_JPG = \"" + b64 + "\" trailing \"text\"\r\n" +
                              "empty_txt = \"\"\r\n" + "twice_bin = \"QQ==\"\r\n" +
                              "twice_bin = \"Qg==\"\r\n";
    std::string out = run_extract(block);
    EXPECT_EQ(lines_of(out),
              (std::vector<std::string>{"IMG_0228.JPG 解壓完成!", "empty.txt 解壓完成!",
                                        "twice.bin 解壓完成!", "twice.bin 解壓完成!"}));
    EXPECT_EQ(read_bytes(dir / "assets/IMG_0228.JPG"), bytes);
    // read_bytes gives an empty string for a missing file too, so existence needs its own check.
    EXPECT_TRUE(fs::exists(dir / "assets/empty.txt"));
    EXPECT_EQ(read_bytes(dir / "assets/empty.txt"), "");
    EXPECT_EQ(read_bytes(dir / "assets/twice.bin"), "B");
}

TEST_F(Extract, EveryLineBreakSeparatesRows) {
    // The literals are split after the hex escapes because the "b" and "e" that follow would be
    // read as further hex digits.
    const std::string block =
        "a_png = \"QQ==\"\xe2\x80\xa8"
        "b_png = \"Qg==\"\f"
        "c_png = \"Qw==\"\r"
        "d_png = \"RA==\"\xc2\x85"
        "e_png = \"RQ\n==\"\n";  // a break inside the text splits the row
    std::string out = run_extract(block);
    // Six notes from five rows: the last one breaks into two pieces, and neither is a row.
    EXPECT_EQ(lines_of(out),
              (std::vector<std::string>{"a.png 解壓完成!", "b.png 解壓完成!", "c.png 解壓完成!",
                                        "d.png 解壓完成!", "無法解析該資訊格式！",
                                        "無法解析該資訊格式！"}));
    EXPECT_EQ(read_bytes(dir / "assets/a.png") + read_bytes(dir / "assets/b.png") +
                  read_bytes(dir / "assets/c.png") + read_bytes(dir / "assets/d.png"),
              "ABCD");
    EXPECT_FALSE(fs::exists(dir / "assets/e.png"));
}

TEST_F(Extract, AnExistingFolderIsAcceptedAndFilesAreReplaced) {
    // The old text is longer than the new single byte, so a file that was overwritten without
    // being truncated would show its tail.
    write_bytes(dir / "assets/a.png", "old content, longer than the new one");
    write_bytes(dir / "assets/other.txt", "stays");
    run_extract("a_png = \"QQ==\"\n");
    EXPECT_EQ(read_bytes(dir / "assets/a.png"), "A");
    EXPECT_EQ(read_bytes(dir / "assets/other.txt"), "stays");
}

// Nothing of a failed extraction stays: no "assets", no folder beside it.
void expect_nothing_left(const fs::path& dir) {
    // Unlike a success, a failure has to put the working directory back to where it started.
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

TEST_F(Extract, UndecodableRowRemovesWhatWasWritten) {
    const char* bad[] = {"b_png = \"QQ\xc3\xa9=\"\n",  // non-ASCII in the text
                         "b_png = \"QUJDR\"\n",        // a digit left over
                         "b_png = \"QUJDRA\"\n"};      // a group without padding
    for (const char* row : bad) {
        // The row before the bad one is written and noted, then removed again. The row after it is
        // never reached, hence a single note. All three rounds share one folder, which works only
        // because each leaves it empty.
        std::string block = std::string("a_png = \"QQ==\"\n") + row + "c_png = \"QQ==\"\n";
        testing::internal::CaptureStdout();
        EXPECT_THROW(embedded::extract(block), std::runtime_error) << row;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(lines_of(out), std::vector<std::string>{"a.png 解壓完成!"}) << row;
        expect_nothing_left(dir);
    }
    // The next start extracts again.
    run_extract("a_png = \"QQ==\"\n");
    EXPECT_EQ(fs::current_path(), dir / "assets");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"assets"});
    EXPECT_EQ(read_bytes(dir / "assets/a.png"), "A");
}

TEST_F(Extract, AssetsCannotBeCreated) {
    write_bytes(dir / "assets", "a file in the way");
    testing::internal::CaptureStdout();
    EXPECT_THROW(embedded::auto_extract(), std::exception);
    // The failure comes before the first row is handled, so no note is printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(read_bytes(dir / "assets"), "a file in the way");
}

}  // namespace
