// The real program started in a folder of its own, on an X server of its own,
// as a user starts it; its windows found and closed over the X protocol.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/bookshelf.hpp"
#include "embedded/assets.hpp"
#include "gui_harness.hpp"
#include "program.hpp"
#include "x_server.hpp"

namespace fs = std::filesystem;
using test_support::count;
using test_support::Program;
using test_support::read_bytes;
using namespace std::chrono_literals;

namespace {

// Windows are found by comparing the whole title for equality, so an error box or a window with a
// longer title does not pass for the main window.
const std::string kTitle = "Pagrovo>第二代";

// Splits at LF and drops one CR in front of it, so "a\r\nb\r\n" gives {"a", "b"}: the closing line
// end starts no further row. Empty lines in between are kept, so the number of rows can be
// compared with the number of pictures.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

class Startup : public ::testing::Test {
  protected:
    void SetUp() override {
        top = test_support::make_temp_dir("pagrovo-e2e");
        // One level below top, because Program writes stdout.txt and stderr.txt into the parent of
        // its folder. The tests can then list dir and find just what the program made there.
        dir = top / "start";
        fs::create_directory(dir);
        ASSERT_TRUE(x.ok()) << "no X server";
    }
    void TearDown() override {
        std::error_code ec;
        // A folder without owner permissions could not be emptied. Both calls report through ec
        // instead of throwing, so a folder already gone does not turn the clean-up into a failure.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(top, ec);
    }
    // Closes the window with this title once it shows; false when none came.
    bool close_when_shown(const std::string& title) {
        auto w = x.wait_for(title);
        if (!w) return false;
        x.close(*w);
        // Gone before the next one is looked for.
        auto end = std::chrono::steady_clock::now() + 10s;
        // Two boxes in a row can share one title, so the wait goes by window id: a second call
        // might otherwise find the box just closed and count it twice. After ten seconds it gives
        // up waiting and still returns true, as the box did show.
        while (std::chrono::steady_clock::now() < end) {
            auto now = x.windows(title);
            if (std::find(now.begin(), now.end(), *w) == now.end()) break;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    std::string config_text() const { return test_support::crlf(data); }
    std::vector<std::string> block_rows() const { return lines_of(std::string(embedded::data)); }
    void write_config(const std::vector<std::string>& lines) {
        std::ofstream out(dir / "config.ini", std::ios::binary);
        for (const auto& l : lines) out << l << "\r\n";
    }

    // A member of the fixture, so it is made before SetUp and outlives the Program objects local
    // to a test body. A program still running when a test fails is killed by its destructor while
    // its display is up.
    test_support::XServer x;
    fs::path top, dir;
};

TEST_F(Startup, FirstStartInAnEmptyFolderThenASecondStart) {
    const size_t pictures = block_rows().size();
    // Pins the size of the block, so the loops and counts below cannot pass on an empty one.
    ASSERT_EQ(pictures, 17u);
    // One note per picture, in the order of the block: "name.ext 解壓完成!".
    std::vector<std::string> want_notes;
    for (const auto& row : block_rows()) {
        // The key is the row up to its first space, and its last underscore stands for the dot:
        // beach_ball_png becomes beach_ball.png. Searching from the right matters, since the name
        // may hold underscores of its own.
        std::string key = row.substr(0, row.find(' '));
        key[key.rfind('_')] = '.';
        want_notes.push_back(key + " 解壓完成!");
    }
    {
        Program run(dir, x.name());
        auto w = x.wait_for(kTitle);
        ASSERT_TRUE(w) << run.out() << run.err();
        EXPECT_EQ(x.size(*w), std::make_pair(1280, 800));
        EXPECT_TRUE(fs::is_regular_file(dir / "build" / "data.txt"));
        // Empty on the first start, when the packer has run but there were no pictures yet. The
        // second start below finds rows in it.
        EXPECT_EQ(fs::file_size(dir / "build" / "data.txt"), 0u);
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir / "assets")) files += e.is_regular_file();
        EXPECT_EQ(files, pictures);
        EXPECT_EQ(read_bytes(dir / "config.ini"), config_text());
        x.close(*w);
        // wait gives nothing when the time runs out, which differs from 0 too, so a program that
        // hangs fails here as well.
        EXPECT_EQ(run.wait(), 0);
        auto out = run.out();
        std::vector<std::string> seen;
        for (const auto& l : lines_of(out))
            if (l.find("解壓完成!") != std::string::npos) seen.push_back(l);
        EXPECT_EQ(seen, want_notes);
        EXPECT_NE(out.find("[info]正在建立配置檔案...\n"), std::string::npos) << out;
        EXPECT_NE(out.find("[info]主版面加載中...\n"), std::string::npos) << out;
        EXPECT_EQ(run.err(), "");
    }
    {
        Program run(dir, x.name());
        auto w = x.wait_for(kTitle);
        ASSERT_TRUE(w) << run.out() << run.err();
        x.close(*w);
        EXPECT_EQ(run.wait(), 0);
        auto out = run.out();
        EXPECT_EQ(count(out, "解壓完成!"), 0u) << out;
        EXPECT_EQ(out.find("[info]正在建立配置檔案..."), std::string::npos) << out;
        // The packer found the pictures: one row each, as in the shipped block.
        auto raw = read_bytes(dir / "build" / "data.txt");
        // Counted in the raw bytes, because lines_of drops the CR and would accept rows that end
        // in a bare LF.
        EXPECT_EQ(count(raw, "\r\n"), pictures);
        auto rows = lines_of(raw);
        auto shipped = block_rows();
        // Compared without order, since the packer may meet the files in another order than the
        // block has; a row that is missing or doubled still shows.
        EXPECT_EQ(std::multiset<std::string>(rows.begin(), rows.end()),
                  std::multiset<std::string>(shipped.begin(), shipped.end()));
    }
}

TEST_F(Startup, ExtractionThatFailsPartWayLeavesNothingAndTheNextStartExtracts) {
    {
        // The first two pictures fit, the third does not.
        Program run(dir, x.name(), 50000);
        // The limit holds for each file by itself, not for their sum: a picture above 50000 bytes
        // cannot be written whole, however little was written before it.
        EXPECT_EQ(run.wait(), 1);
        EXPECT_NE(run.err(), "");
        EXPECT_EQ(count(run.out(), "解壓完成!"), 2u) << run.out();
        EXPECT_TRUE(x.windows(kTitle).empty());
    }
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
    // The two pictures already written are gone with their folder, and config.ini was not reached.
    // A leftover assets folder would keep the next start from extracting again.
    EXPECT_EQ(left, std::set<std::string>{"build"});
    {
        Program run(dir, x.name());
        auto w = x.wait_for(kTitle);
        ASSERT_TRUE(w) << run.out() << run.err();
        x.close(*w);
        EXPECT_EQ(run.wait(), 0);
        EXPECT_EQ(count(run.out(), "解壓完成!"), 17u);
        EXPECT_EQ(run.err(), "");
    }
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir / "assets")) files += e.is_regular_file();
    EXPECT_EQ(files, 17u);
    EXPECT_EQ(read_bytes(dir / "assets" / "beach_ball.png"),
              read_bytes(fs::path(SOURCE_DIR) / "src/embedded/pictures/beach_ball.png"));
}

TEST_F(Startup, ConfigLinkedToAFileNotMadeYetStaysALink) {
    fs::create_directory(top / "elsewhere");
    // The target's folder exists but the file does not, so the link dangles until the program
    // writes through it.
    fs::create_symlink(top / "elsewhere" / "shelf.ini", dir / "config.ini");
    Program run(dir, x.name());
    auto w = x.wait_for(kTitle);
    ASSERT_TRUE(w) << run.out() << run.err();
    x.close(*w);
    EXPECT_EQ(run.wait(), 0);
    // is_symlink looks at the entry itself. Replacing config.ini by a new file would leave a
    // regular file here and nothing in elsewhere.
    EXPECT_TRUE(fs::is_symlink(dir / "config.ini"));
    EXPECT_EQ(read_bytes(top / "elsewhere" / "shelf.ini"), config_text());
}

TEST_F(Startup, WithoutADisplayExitsOneWithAReportAndNoWindow) {
    Program run(dir, std::nullopt);
    EXPECT_EQ(run.wait(), 1);
    EXPECT_NE(run.err(), "");
    // The test's server is still running, so this shows that the program did not reach it by some
    // other way than DISPLAY.
    EXPECT_TRUE(x.windows(kTitle).empty());
}

TEST_F(Startup, PackerFailureExitsOneBeforeAnything) {
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the program starts.
    std::ofstream(dir / "build") << "a file where the folder belongs";
    Program run(dir, x.name());
    EXPECT_EQ(run.wait(), 1);
    EXPECT_NE(run.err(), "");
    EXPECT_FALSE(fs::exists(dir / "assets"));
    EXPECT_FALSE(fs::exists(dir / "config.ini"));
    EXPECT_TRUE(x.windows(kTitle).empty());
    EXPECT_TRUE(x.windows("錯誤").empty());
}

TEST_F(Startup, FileNamedAssetsShowsIconBoxThenStartupBoxThenEndsWithZero) {
    std::ofstream(dir / "assets") << "not a folder";
    Program run(dir, x.name());
    // The two calls look for the same title; the first returns after its box has gone, so the
    // second one needs a new box.
    ASSERT_TRUE(close_when_shown("錯誤")) << run.out() << run.err();  // the icon
    ASSERT_TRUE(close_when_shown("錯誤")) << run.out() << run.err();  // the start-up box
    EXPECT_EQ(run.wait(), 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "assets"));
    EXPECT_EQ(read_bytes(dir / "config.ini"), config_text());
    EXPECT_EQ(count(run.out(), "解壓完成!"), 0u);
}

TEST_F(Startup, FolderMissingAButtonPictureShowsTheStartupBox) {
    gui::install_assets(dir);
    fs::remove(dir / "assets" / "download.png");
    Program run(dir, x.name());
    ASSERT_TRUE(close_when_shown("錯誤")) << run.out() << run.err();
    // A start-up failure that was shown in a box ends with 0, unlike the failures reported on
    // standard error, which end with 1.
    EXPECT_EQ(run.wait(), 0);
    // Never refilled.
    EXPECT_FALSE(fs::exists(dir / "assets" / "download.png"));
}

TEST_F(Startup, MalformedBookLineShowsTheStartupBox) {
    gui::install_assets(dir);
    write_config({"Add>a book without its path"});
    Program run(dir, x.name());
    ASSERT_TRUE(close_when_shown("錯誤")) << run.out() << run.err();
    EXPECT_EQ(run.wait(), 0);
    // This note is missing because the bad line stops the start before the main window is loaded.
    EXPECT_EQ(run.out().find("[info]主版面加載中..."), std::string::npos) << run.out();
}

TEST_F(Startup, MissingBackgroundIsReportedAndTheWindowStillOpens) {
    gui::install_assets(dir);
    write_config({"SetBackground>no_such_picture.png"});
    Program run(dir, x.name());
    ASSERT_TRUE(close_when_shown("錯誤")) << run.out() << run.err();
    auto w = x.wait_for(kTitle);
    ASSERT_TRUE(w);
    // Closing the box must not have ended the program: here it is a warning on the way, not the
    // end of the start.
    EXPECT_TRUE(run.running());
    x.close(*w);
    EXPECT_EQ(run.wait(), 0);
}

TEST_F(Startup, UnreadableBackgroundShowsTheStartupBox) {
    gui::install_assets(dir);
    std::ofstream(dir / "notes.txt") << "not a picture";
    write_config({"SetBackground>" + (dir / "notes.txt").string()});
    Program run(dir, x.name());
    ASSERT_TRUE(close_when_shown("錯誤")) << run.out() << run.err();
    EXPECT_EQ(run.wait(), 0);
}

}  // namespace
