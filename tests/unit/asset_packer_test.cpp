/*
 * Runs the packer, which turns the files under "assets" of the working directory into rows of
 * "build/data.txt", and compares those rows with ones built by make_row. Tests lay out a small
 * tree in a temporary folder, pack it and read the result back through packed_rows. Cases about
 * refused access run the packer through as_nobody, since root is not held back by permission bits.
 * The last test joins packer and extraction, and has to mind the working directory, which the
 * extraction changes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "as_nobody.hpp"
#include "embedded/assets.hpp"
#include "embedded/rows.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::write_bytes;

// build/data.txt as its rows, checking the CR LF after each.
std::vector<std::string> packed_rows() {
    // The path is relative, so the working directory must be the folder that was packed. A missing
    // file reads as empty text and gives no rows.
    std::string text = read_bytes("build/data.txt");
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "row without CR LF";
        // EXPECT_NE does not leave the function. Without the break, npos + 2 would wrap round to 1
        // and the loop would start over near the beginning.
        if (end == std::string::npos) break;
        rows.push_back(text.substr(at, end - at));
        // Steps over both CR and LF: in "a\r\nb\r\n" the rows start at 0 and 3, and the loop ends
        // at 6.
        at = end + 2;
    }
    return rows;
}

// The key ends at the first blank, so this suits only file names without one.
std::string key_of(const std::string& row) {
    return row.substr(0, row.find(' '));
}

// Left unsorted on purpose: the packer writes rows in listing order, and the comparison relies on
// the same order here.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (!e.is_directory()) names.push_back(e.path().filename().string());
    return names;
}

class Packer : public test_support::TempDirTest {};

TEST_F(Packer, NoAssetsGivesAnEmptyFile) {
    embedded::auto_convert();
    // Checked apart from the content, because read_bytes returns an empty string for a missing
    // file as well.
    EXPECT_TRUE(fs::is_regular_file("build/data.txt"));
    EXPECT_EQ(read_bytes("build/data.txt"), "");
}

TEST_F(Packer, RewritesEvenWhenEmpty) {
    write_bytes("build/data.txt", "old rows\r\n");
    fs::create_directories("assets");
    embedded::auto_convert();
    EXPECT_EQ(read_bytes("build/data.txt"), "");
}

TEST_F(Packer, FilesOfAFolderBeforeItsSubFoldersInListingOrder) {
    for (const char* f : {"one.png", "two.png", "three.ico"}) write_bytes(dir / "assets" / f, f);
    write_bytes(dir / "assets/icons/a.png", "icons a");
    write_bytes(dir / "assets/icons/deep/d.png", "deep");
    write_bytes(dir / "assets/more/a.png", "more a");
    write_bytes(dir / "assets/more/m.png", "");
    embedded::auto_convert();
    auto rows = packed_rows();

    // Expected: the listing of each folder, files first, then sub-folders in listing order.
    std::vector<std::string> want;
    // A std::function, so that the lambda can call itself by name. Sub-folders are put aside and
    // entered after the loop, which places all files of a folder before anything deeper.
    std::function<void(const fs::path&)> walk = [&](const fs::path& folder) {
        std::vector<fs::path> subs;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.is_directory())
                subs.push_back(e.path());
            else
                want.push_back(
                    embedded::make_row(e.path().filename().string(), read_bytes(e.path())));
        }
        for (const auto& s : subs) walk(s);
    };
    walk(dir / "assets");
    EXPECT_EQ(rows, want);
    // Three files in assets, two below icons and two in more. It also guards the loop below, which
    // reads rows[0] to rows[2].
    ASSERT_EQ(rows.size(), 7u);
    // The three files of assets itself come first; the sub-folder is not in the key.
    std::set<std::string> top;
    for (int i = 0; i < 3; ++i) top.insert(key_of(rows[i]));
    EXPECT_EQ(top, (std::set<std::string>{"one_png", "two_png", "three_ico"}));
    // icons/a.png and more/a.png give the same key, and both rows are kept.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return key_of(r) == "a_png"; }),
              2);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "m_png = \"\""), rows.end());
}

TEST_F(Packer, KeysOfOddNames) {
    struct Case {
        const char *file, *row;
    } cases[] = {
        {"README", "README_ = \"UkVBRE1F\""},
        {"name.", "name_ = \"bmFtZS4=\""},
        {"archive.tar.gz", "archive.tar_gz = \"YXJjaGl2ZS50YXIuZ3o=\""},
        {".profile", ".profile_ = \"LnByb2ZpbGU=\""},
        {"IMG_0228.JPG", "IMG_0228_JPG = \"SU1HXzAyMjguSlBH\""},
        {"\xe6\x9b\xb8.png", "\xe6\x9b\xb8_png = \"5pu4LnBuZw==\""},
    };
    // Each file holds its own name, so the encoded text in the table is the Base64 of that name.
    for (const auto& c : cases) write_bytes(dir / "assets" / c.file, c.file);
    embedded::auto_convert();
    std::set<std::string> want;
    for (const auto& c : cases) want.insert(c.row);
    auto rows = packed_rows();
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), want);
    // Of these the extraction can read only the row of IMG_0228.JPG.
    int readable = 0;
    // The others fail in parse_row through a dot or a non-ASCII letter in the name, or an empty
    // extension.
    for (const auto& r : rows) readable += embedded::parse_row(r).has_value();
    EXPECT_EQ(readable, 1);
}

TEST_F(Packer, UnreadableFileFailsBeforeBuildIsTouched) {
    write_bytes("build/data.txt", "earlier\r\n");
    write_bytes("assets/a.png", "a");
    // A dangling link is listed like a file but cannot be opened. The old data.txt survives only
    // if all files are read before the output is opened.
    fs::create_symlink("missing-target.png", "assets/broken.png");
    EXPECT_THROW(embedded::auto_convert(), std::runtime_error);
    EXPECT_EQ(read_bytes("build/data.txt"), "earlier\r\n");
}

// Runs the packer as nobody (root reads and writes everything): what it threw.
std::string pack_as_nobody(const fs::path& dir) {
    ::chmod(dir.c_str(), 0777);
    auto r = test_support::as_nobody([] {
        try {
            // The order of the handlers matters: runtime_error derives from exception, so the
            // wider one placed first would take both.
            embedded::auto_convert();
        } catch (const std::runtime_error&) {
            return std::string("runtime_error");
        } catch (const std::exception&) {
            return std::string("exception");
        }
        return std::string("packed");
    });
    EXPECT_EQ(r.status, 0) << r.err;
    return r.report;
}

TEST_F(Packer, NoReadPermissionFails) {
    write_bytes("assets/locked.png", "x");
    fs::permissions("assets/locked.png", fs::perms::none);
    EXPECT_EQ(pack_as_nobody(dir), "runtime_error");
    // Reading failed before the output folder was even created.
    EXPECT_FALSE(fs::exists("build"));
}

TEST_F(Packer, FolderThatCannotBeListedIsSkipped) {
    write_bytes("assets/a.png", "a");
    fs::create_directories("assets/linked");
    fs::create_directory_symlink(dir / "assets", "assets/loop");  // a linked folder is not entered
    write_bytes("assets/linked/b.png", "b");
    embedded::auto_convert();
    auto rows = packed_rows();
    std::set<std::string> keys;
    for (auto& r : rows) keys.insert(key_of(r));
    EXPECT_EQ(keys, (std::set<std::string>{"a_png", "b_png"}));
    // The set of keys hides duplicates; the count shows that a.png was not packed a second time
    // through the loop link.
    EXPECT_EQ(rows.size(), 2u);
    fs::permissions("assets/linked", fs::perms::none);
    // The first run's output must go, so that the rows read next can only come from the second
    // run.
    fs::remove_all("build");
    EXPECT_EQ(pack_as_nobody(dir), "packed");
    // b.png is missing without an error, and "YQ==" is the "a" of a.png.
    EXPECT_EQ(packed_rows(), std::vector<std::string>{"a_png = \"YQ==\""});
    // TearDown restores only the top folder's permissions, so this one must be opened again or a
    // user other than root could not empty it.
    fs::permissions("assets/linked", fs::perms::owner_all);
}

TEST_F(Packer, BuildCannotBeCreated) {
    write_bytes("build", "a file in the way");
    EXPECT_THROW(embedded::auto_convert(), std::exception);
    EXPECT_EQ(read_bytes("build"), "a file in the way");
}

TEST_F(Packer, ReadOnlyStartFolder) {
    write_bytes("assets/a.png", "a");
    ::chmod(dir.c_str(), 0555);
    auto r = test_support::as_nobody([] {
        try {
            embedded::auto_convert();
        } catch (const std::exception&) {
            return std::string("failed");
        }
        return std::string("packed");
    });
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.report, "failed");
    EXPECT_FALSE(fs::exists("build"));
}

TEST_F(Packer, DataFileCannotBeOpened) {
    // A folder takes the place of the output file, so creating "build" succeeds and opening
    // data.txt is what fails.
    fs::create_directories("build/data.txt");
    EXPECT_THROW(embedded::auto_convert(), std::runtime_error);
}

TEST_F(Packer, RoundTripThroughTheExtraction) {
    // First start: nothing to pack, then the extraction.
    embedded::auto_convert();
    // The capture only keeps the notes out of the test's own output.
    testing::internal::CaptureStdout();
    embedded::auto_extract();
    testing::internal::GetCapturedStdout();
    // Next start begins again in the start-up folder.
    fs::current_path(dir);
    embedded::auto_convert();
    auto rows = packed_rows();
    ASSERT_EQ(rows.size(), 17u);
    std::vector<std::string> shipped;
    for (auto line : embedded::split_lines(embedded::data)) shipped.emplace_back(line);
    // Same rows as the block, in the folder's listing order.
    std::vector<std::string> in_listing;
    for (const auto& name : listing(dir / "assets"))
        in_listing.push_back(embedded::make_row(name, read_bytes(dir / "assets" / name)));
    EXPECT_EQ(rows, in_listing);
    // Compared as sets because the block has its own order, while the packed rows follow the
    // listing.
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()),
              std::set<std::string>(shipped.begin(), shipped.end()));

    // The packed text extracts back into the same files.
    std::string block = read_bytes("build/data.txt");
    // A separate start folder, so the files land in again/assets and cannot be mixed up with the
    // first set. The block was read before, while the relative path still held.
    fs::create_directories("again");
    fs::current_path("again");
    testing::internal::CaptureStdout();
    embedded::extract(block);
    testing::internal::GetCapturedStdout();
    for (const auto& name : listing(dir / "assets"))
        EXPECT_EQ(read_bytes(dir / "again/assets" / name), read_bytes(dir / "assets" / name))
            << name;
    // The loop shows that each file came back; the count shows that nothing else did.
    EXPECT_EQ(listing(dir / "again/assets").size(), 17u);
}

}  // namespace
