// The cache window against a real Tk: the chooser and boxes are recorded, the
// status label is watched through an execution trace on its widget command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/bookshelf.hpp"
#include "as_nobody.hpp"
#include "file_size_limit.hpp"
#include "gui_harness.hpp"
#include "temp_dir.hpp"
#include "tk/tk.hpp"

namespace {
namespace fs = std::filesystem;

// Records the text of every label created and each -text set on it later; the
// window in ::pgtest_kill_win is destroyed as the ::pgtest_kill_at-th text is
// set, before the label gets it, and ::pgtest_after_kill runs when idle.
const char* kSpy = R"tcl(
set ::pgtest_made {}
set ::pgtest_texts {}
set ::pgtest_layout {}
set ::pgtest_kill_at -1
set ::pgtest_kill_win ""
set ::pgtest_after_kill ""
proc ::pgtest_label_made {cmd code result op} {
    if {$code != 0} return
    lappend ::pgtest_made [$result cget -text]
    trace add execution $result enter ::pgtest_text_set
}
proc ::pgtest_text_set {cmd op} {
    if {[lindex $cmd 1] ne "configure" || [lindex $cmd 2] ne "-text"} return
    lappend ::pgtest_texts [lindex $cmd 3]
    set ::pgtest_layout [pack slaves [winfo parent [lindex $cmd 0]]]
    if {[llength $::pgtest_texts] == $::pgtest_kill_at} {
        destroy $::pgtest_kill_win
        after idle $::pgtest_after_kill
    }
}
trace add execution ::label leave ::pgtest_label_made
)tcl";

// Takes the trace off the label command; the traces on single labels end with their widget
// commands. A trace added twice runs twice, so every SetUp's kSpy needs this counterpart, or
// labels could be recorded double.
const char* kSpyOff = R"tcl(
trace remove execution ::label leave ::pgtest_label_made
)tcl";

std::string read(const fs::path& p) {
    return test_support::read_bytes(p);
}

void write(const fs::path& p, const std::string& content, mode_t mode = 0644) {
    test_support::write_file(p, content, mode);
}

using test_support::mode_of;

// Every entry below root: relative path -> "dir", or content and mode.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // A file's mode is part of its value, so comparing two snapshots compares permissions as well
    // as content, and empty folders count too. Everything that is not a folder is read, so the
    // tests that plant a FIFO do not take a snapshot of that tree.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        if (e.is_directory())
            out[rel] = "dir";
        else
            out[rel] = std::to_string(mode_of(e.path())) + ":" + read(e.path());
    }
    return out;
}

// Standard error into a file that can be read while workers write to it.
class StderrFile {
  public:
    StderrFile() {
        // The process id keeps test processes that run side by side out of each other's file.
        path_ = fs::temp_directory_path() / ("pagrovo-stderr-" + std::to_string(::getpid()));
        std::fflush(stderr);
        // A copy of the old descriptor, which the destructor puts back. Descriptor 2 itself is
        // redirected, not just the C stream, so writes that go around stdio land in the file too.
        saved_ = ::dup(2);
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrFile() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        fs::remove(path_);
    }
    std::string text() const { return read(path_); }

  private:
    fs::path path_;
    int saved_;
};

// Keeps the lines that begin with the copy note's first word, in the order they were printed;
// other output of the program is left out.
std::vector<std::string> notes_in(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("拷貝", 0) == 0) lines.push_back(l);
    return lines;
}

// The usual course of a test: open() answers the chooser in advance and builds the window, run()
// presses start and handles events until the window has gone, and then the recorded boxes, the
// label texts and the cache folder are compared. Tests that close the window themselves use
// press() and wait for the boxes instead.
class CacheWindow : public gui::Fixture {
  protected:
    void SetUp() override {
        // First, as dir and the Tk interpreter used below come from the base.
        gui::Fixture::SetUp();
        shelf = std::make_unique<bookshelf>(bookshelf::no_main_t{});
        // After the shelf is built, so labels made by its constructor are not recorded.
        gui::eval(kSpy);
        // Room for the unprivileged cases and a stable cwd for the log.
        cache = dir / "cache";
    }
    void TearDown() override {
        gui::eval(kSpyOff);
        gui::Fixture::TearDown();
    }

    // Opens the cache window with the chooser answering chosen; gives its path.
    std::string open(const std::string& chosen) {
        gui::answer_directory(chosen);
        // cache_book hands back no path, so the new window is found as the child of "." that was
        // not there before the call. The answer for the chooser must be set by then, since the
        // call returns only after it was asked.
        auto before = tk::call_list({"winfo", "children", "."});
        shelf->cache_book();
        for (const auto& w : tk::call_list({"winfo", "children", "."})) {
            if (std::find(before.begin(), before.end(), w) != before.end()) continue;
            // On screen, as the user sees it before pressing anything.
            EXPECT_TRUE(gui::wait_until([&] { return tk::call({"winfo", "ismapped", w}) == "1"; }));
            return w;
        }
        ADD_FAILURE() << "no window";
        return "";
    }
    std::vector<std::string> slaves(const std::string& top) {
        return tk::call_list({"pack", "slaves", top});
    }
    // The window's children are packed as instruction label, start button and progress bar, so
    // index 1 is the button. The call returns before the copying is finished; results show up
    // while events are handled.
    void press(const std::string& top) { tk::call({slaves(top).at(1), "invoke"}); }
    // Presses start and waits for the window to close itself.
    void run(const std::string& top) {
        press(top);
        // A failed ASSERT leaves just this helper, not the test that called it, so the checks
        // after it still run and report.
        ASSERT_TRUE(gui::wait_until([&] { return !tk::exists(top); }, 60));
    }
    // Grows over all runs in one test: clear_boxes leaves it alone, and kSpy empties it in SetUp.
    std::vector<std::string> texts() { return tk::get_list("::pgtest_texts"); }
    // Joins icon, title and message, so one comparison covers all three as well as the number and
    // order of the boxes.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& b : gui::boxes()) out.push_back(b.icon + "|" + b.title + "|" + b.message);
        return out;
    }

    std::unique_ptr<bookshelf> shelf;
    fs::path cache;
};

const std::string kSuccess = "info|資訊|緩存成功!";
// A run with failed files shows this box first and then either kSeeLog or, when the log could not
// be saved, an error box.
const std::string kSomeFailed = "warning|警告|某些文件緩存失敗。";
const std::string kSeeLog = "warning|警告|請檢查logs/error.txt以獲得更多資訊。";

TEST_F(CacheWindow, BuildsTheWindowAroundTheChooser) {
    // Puts a wrapper in front of the fixture's chooser. It notes the arguments and what every
    // toplevel has packed at that moment, then passes the call on, so the state during the choice
    // can be checked after cache_book has returned.
    gui::eval(R"tcl(
        rename ::tk_chooseDirectory ::pgtest_real_chooser
        proc ::tk_chooseDirectory {args} {
            set ::pgtest_chooser_args $args
            set ::pgtest_at_chooser {}
            foreach w [winfo children .] {
                if {[winfo class $w] eq "Toplevel"} { lappend ::pgtest_at_chooser [pack slaves $w] }
            }
            ::pgtest_real_chooser {*}$args
        }
    )tcl");
    int calls = gui::chooser_calls();
    std::string top = open((dir / "books").string());
    // The wrapper is deleted first, because rename refuses a name that is still taken.
    gui::eval("rename ::tk_chooseDirectory {}; rename ::pgtest_real_chooser ::tk_chooseDirectory");
    gui::pump();

    EXPECT_EQ(gui::chooser_calls(), calls + 1);
    EXPECT_EQ(tk::get_var("::pgtest_chooser_args"), "");
    auto at_chooser = tk::get_list("::pgtest_at_chooser");
    ASSERT_EQ(at_chooser.size(), 1u);
    auto built = slaves(top);
    ASSERT_EQ(built.size(), 3u);
    // The entry is the list of packed children; with one child it is that child's path alone.
    EXPECT_EQ(at_chooser[0], built[0]) << "only the instruction label while choosing";

    EXPECT_EQ(tk::call({"winfo", "class", top}), "Toplevel");
    EXPECT_EQ(tk::call({"winfo", "parent", top}), ".");
    EXPECT_EQ(tk::call({"wm", "title", top}), "緩存電子書檔案");
    // Tk adds the position after the size, as in 500x320+10+20, and the position is free, so just
    // the start is compared.
    EXPECT_EQ(tk::call({"wm", "geometry", top}).rfind("500x320", 0), 0u);
    EXPECT_EQ(tk::call({"wm", "resizable", top}), "0 0");
    EXPECT_EQ(tk::call({"focus"}), top);
    EXPECT_TRUE(fs::is_directory(cache));

    const std::string& intro = built[0];
    EXPECT_EQ(tk::call({"winfo", "class", intro}), "Label");
    EXPECT_EQ(tk::call({intro, "cget", "-text"}),
              "請先選擇要緩存的電子書路徑\n(檔案夾內可包含多個電子書)\n"
              "所有檔案將緩存到工具根目錄的cache資料夾");
    EXPECT_EQ(tk::call({intro, "cget", "-font"}), "Arial 10");
    EXPECT_EQ(tk::call({"pack", "info", intro}),
              "-in " + top +
                  " -anchor n -expand 0 -fill none -ipadx 0 -ipady 0 -padx 10 -pady 10 "
                  "-side top");

    const std::string& start = built[1];
    EXPECT_EQ(tk::call({"winfo", "class", start}), "Button");
    const std::pair<const char*, const char*> options[] = {
        {"-text", "開始緩存"}, {"-padx", "10"},    {"-pady", "10"},  {"-borderwidth", "2"},
        {"-relief", "groove"}, {"-bg", "#fcf003"}, {"-fg", "black"},
    };
    for (const auto& [opt, value] : options)
        EXPECT_EQ(tk::call({start, "cget", opt}), value) << opt;
    EXPECT_EQ(tk::call({"pack", "info", start}),
              "-in " + top +
                  " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 "
                  "-pady 0 -side top");

    const std::string& bar = built[2];
    EXPECT_EQ(tk::call({"winfo", "class", bar}), "TProgressbar");
    EXPECT_EQ(tk::call({bar, "cget", "-length"}), "350");
    EXPECT_EQ(tk::call({bar, "cget", "-mode"}), "determinate");
    EXPECT_EQ(tk::call({bar, "cget", "-maximum"}), "100");
    EXPECT_EQ(tk::call({"pack", "info", bar}),
              "-in " + top +
                  " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 "
                  "-pady 10 -side bottom");
}

TEST_F(CacheWindow, MissingIconStopsTheBuildThere) {
    fs::remove(dir / "assets/download.ico");
    int calls = gui::chooser_calls();
    auto before = tk::call_list({"winfo", "children", "."});
    EXPECT_ANY_THROW(shelf->cache_book());
    auto after = tk::call_list({"winfo", "children", "."});
    ASSERT_EQ(after.size(), before.size() + 1);
    // Children are listed from the lowest to the highest in the stack, so the new window is the
    // last one.
    EXPECT_EQ(tk::call({"wm", "title", after.back()}), "緩存電子書檔案");
    // No label yet: the icon is loaded after the title is set and before anything is put into the
    // window, and the chooser is not asked.
    EXPECT_TRUE(tk::call_list({"winfo", "children", after.back()}).empty());
    EXPECT_EQ(gui::chooser_calls(), calls);
}

TEST_F(CacheWindow, FileNamedCacheStopsTheBuildBeforeTheButton) {
    write(dir / "cache", "not a folder");
    gui::answer_directory((dir / "books").string());
    int calls = gui::chooser_calls();
    auto before = tk::call_list({"winfo", "children", "."});
    EXPECT_ANY_THROW(shelf->cache_book());
    auto after = tk::call_list({"winfo", "children", "."});
    ASSERT_EQ(after.size(), before.size() + 1);
    // Just the instruction label. The cache folder is made after the choice and before the button,
    // so its failure leaves the window half built, with the chooser already asked once.
    EXPECT_EQ(slaves(after.back()).size(), 1u);
    EXPECT_EQ(gui::chooser_calls(), calls + 1);
    EXPECT_EQ(read(dir / "cache"), "not a folder");
}

TEST_F(CacheWindow, CopiesANestedTreeWithEmptyFolders) {
    fs::path src = dir / "books";
    write(src / "a.txt", "alpha");
    write(src / "empty.dat", "");
    // This mode and the 0444 below must arrive in the copy, since snapshot compares them.
    write(src / "reader.exe", std::string(3 << 20, 'r'), 0755);
    write(src / "readonly.txt", "ro", 0444);
    write(src / "one/x.txt", "x");
    write(src / "one/deep/y.txt", "y");
    // Folders without files make no note and no status text; that they were copied shows in the
    // snapshot alone.
    fs::create_directories(src / "one/empty");
    fs::create_directories(src / "two/empty/emptier");
    // A run without failures must leave an older log as it is.
    write(dir / "logs/error.txt", "earlier log");

    std::string top = open(src.string());
    auto built = slaves(top);
    testing::internal::CaptureStdout();
    run(top);
    auto notes = notes_in(testing::internal::GetCapturedStdout());

    EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(snapshot(cache / "books"), snapshot(src));
    EXPECT_EQ(read(dir / "logs/error.txt"), "earlier log");

    // One note and one status text per file, the same texts, in walk order:
    // a folder's files come before those of its sub-folders.
    EXPECT_EQ(tk::get_list("::pgtest_made").back(), "等待中....");
    EXPECT_EQ(texts(), notes);
    std::set<std::string> want;
    for (auto f :
         {"a.txt", "empty.dat", "reader.exe", "readonly.txt", "one/x.txt", "one/deep/y.txt"})
        want.insert("拷貝" + (src / f).string() + "...");
    EXPECT_EQ(std::set<std::string>(notes.begin(), notes.end()), want);
    // The set hides a file noted twice; together with the equal sizes it shows that every file was
    // noted exactly once.
    ASSERT_EQ(notes.size(), want.size());
    // Gives a note's place in the walk. Files in one folder come in whatever order the system
    // lists them, so the checks compare a folder's file with one from a sub-folder.
    auto pos = [&](const char* f) {
        return std::find(notes.begin(), notes.end(), "拷貝" + (src / f).string() + "...") -
               notes.begin();
    };
    EXPECT_LT(pos("a.txt"), pos("one/x.txt"));
    EXPECT_LT(pos("readonly.txt"), pos("one/deep/y.txt"));
    EXPECT_LT(pos("one/x.txt"), pos("one/deep/y.txt"));

    // The status label sits below the start button, above the progress bar.
    auto layout = tk::get_list("::pgtest_layout");
    // The three widgets from before plus the status label, which comes last in packing order. It
    // still appears above the bar, because the bar is packed against the bottom.
    ASSERT_EQ(layout.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(layout.begin(), layout.begin() + 3), built);
}

TEST_F(CacheWindow, OneFailedFileIsLoggedOnceUnderTheCurrentFolder) {
    fs::path src = dir / "books";
    write(src / "good.txt", "good");
    write(src / "sub/also_good.txt", "also");
    // A FIFO is neither a folder nor a regular file, so copying it fails for root as well, unlike
    // a file protected by its mode.
    ASSERT_EQ(::mkfifo((src / "sub/pipe").c_str(), 0644), 0);
    // After extracting the pictures the program runs inside assets.
    fs::current_path(dir / "assets");
    // Far longer than the new log, so text left over from it would show: the checks below want the
    // new line at the start and nothing after it.
    write(dir / "assets/logs/error.txt", std::string(5000, 'o') + "\r\n");

    std::string top = open(src.string());
    run(top);

    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    EXPECT_EQ(read(cache / "books/good.txt"), "good");
    EXPECT_EQ(read(cache / "books/sub/also_good.txt"), "also");
    EXPECT_FALSE(fs::exists(cache / "books/sub/pipe"));
    EXPECT_TRUE(fs::is_fifo(src / "sub/pipe"));
    // The log goes to the folder the program is in at that time, here assets, while cache stays in
    // the start-up folder.
    EXPECT_FALSE(fs::exists(dir / "logs"));
    std::string log = read(dir / "assets/logs/error.txt");
    std::string head = "無法移動檔案 " + (src / "sub/pipe").string() + " 錯誤: ";
    EXPECT_EQ(log.rfind(head, 0), 0u) << log;
    // At least one character of error text besides the closing CR LF, which also keeps the substr
    // below in range.
    ASSERT_GE(log.size(), head.size() + 3);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    // The first LF is the last byte, so the log holds one line.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
    EXPECT_NE(log.find("not a regular file"), std::string::npos) << log;
}

TEST_F(CacheWindow, LogKeepsACarriageReturnInAFileName) {
    fs::path src = dir / "books";
    fs::create_directories(src);
    // A file name may hold a CR. Any tidying of line ends in the log text would change or drop it,
    // and the logged name would no longer lead to the file.
    const fs::path odd = src / "carriage\rreturn";
    ASSERT_EQ(::mkfifo(odd.c_str(), 0644), 0);  // fails to copy
    run(open(src.string()));
    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    std::string log = read(dir / "logs/error.txt");
    const std::string head = "無法移動檔案 " + odd.string() + " 錯誤: ";
    EXPECT_EQ(log.rfind(head, 0), 0u) << log;
    // The name still names the file; only the line's own end is CR LF.
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
}

TEST_F(CacheWindow, CopyOntoItselfFailsForEveryFileAndKeepsThem) {
    fs::path src = dir / "books";
    write(src / "a.txt", "alpha", 0600);
    write(src / "big.bin", std::string(1 << 20, 'b'));
    write(src / "sub/c.txt", "gamma", 0444);
    // The first run makes the copy that serves as the source of the second.
    run(open(src.string()));
    ASSERT_EQ(messages(), std::vector<std::string>{kSuccess});
    gui::clear_boxes();

    // An earlier copy chosen as the source: it is its own destination.
    auto before = snapshot(cache / "books");
    // The destination is cache plus the chosen folder's name, which here is the chosen folder
    // itself. Opening such a destination for writing would empty the file before it was read, so
    // the contents are compared afterwards.
    run(open((cache / "books").string()));
    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    EXPECT_EQ(snapshot(cache / "books"), before);
    EXPECT_EQ(snapshot(cache / "books"), snapshot(src));

    std::string log = read(dir / "logs/error.txt");
    // A multiset, so that a file logged twice is noticed although the order of the lines is free.
    std::multiset<std::string> logged;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
        // getline took the LF away, so the CR must still be there.
        ASSERT_EQ(l.back(), '\r');
        EXPECT_NE(l.find("are the same file"), std::string::npos) << l;
        logged.insert(l.substr(0, l.find(" 錯誤: ")));
    }
    std::multiset<std::string> want;
    for (auto f : {"a.txt", "big.bin", "sub/c.txt"})
        want.insert("無法移動檔案 " + (cache / "books" / f).string());
    EXPECT_EQ(logged, want);
}

TEST_F(CacheWindow, DestinationInsideTheSourceIsLeftOut) {
    write(dir / "top.txt", "t");
    write(dir / "books/b.txt", "b");
    const std::string name = dir.filename().string();
    // In both cases the destination lies inside the folder being copied. A walk that entered it
    // would copy its own copies, one level deeper each time.
    struct Case {
        fs::path chosen, dest;
    } cases[] = {
        {dir, cache / name},       // the start-up folder holds cache
        {cache, cache / "cache"},  // cache itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        gui::clear_boxes();
        run(open(c.chosen.string()));
        EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
        EXPECT_TRUE(fs::is_directory(c.dest));
        // Looks for the copy inside the copy. For the second case dest relative to chosen is
        // "cache", so cache/cache/cache must not exist.
        EXPECT_FALSE(fs::exists(c.dest / fs::relative(c.dest, c.chosen)));
    }
    EXPECT_EQ(read(cache / name / "top.txt"), "t");
    EXPECT_EQ(read(cache / name / "books/b.txt"), "b");
    EXPECT_EQ(read(cache / name / "assets/download.ico"), read(dir / "assets/download.ico"));
    // cache's counterpart holds nothing: its one sub-folder was the destination.
    EXPECT_TRUE(fs::is_empty(cache / name / "cache"));
    // The second run copied the first run's tree into cache/cache.
    EXPECT_EQ(read(cache / "cache" / name / "top.txt"), "t");
}

TEST_F(CacheWindow, ClosingTheWindowMidRunFailsEachRemainingFileOnce) {
    fs::path src = dir / "books";
    const int n = 6;
    for (int i = 0; i < n; ++i) write(src / ("f" + std::to_string(i)), std::to_string(i));
    std::string top = open(src.string());
    tk::set_var("::pgtest_kill_win", top);
    // The window goes as the second file's text is set. Of the six files one is then copied and
    // five fail, each for itself, because the run goes on without its window.
    tk::set_var("::pgtest_kill_at", "2");
    testing::internal::CaptureStdout();
    press(top);
    // Waits for the two boxes, as the window has gone long before the run ends.
    ASSERT_TRUE(gui::wait_until([&] { return messages().size() == 2; }, 30));
    auto notes = notes_in(testing::internal::GetCapturedStdout());

    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    // A note is printed after the label has taken the same text, so the second file has none.
    ASSERT_EQ(notes.size(), 1u);
    auto texts_seen = texts();
    // The second text never reached the label: its window went first.
    ASSERT_EQ(texts_seen.size(), 2u);
    EXPECT_EQ(texts_seen[0], notes[0]);
    // Which file comes first depends on the folder's listing, so its path is taken from the note:
    // the leading word is cut by its length in bytes and the three dots at the end are dropped.
    std::string first = notes[0].substr(std::string("拷貝").size());
    first = first.substr(0, first.size() - 3);
    std::string log = read(dir / "logs/error.txt");
    for (int i = 0; i < n; ++i) {
        fs::path f = src / ("f" + std::to_string(i));
        std::string line = "無法移動檔案 " + f.string() + " 錯誤: ";
        size_t at = log.find(line);
        if (f.string() == first) {
            EXPECT_EQ(at, std::string::npos);
            EXPECT_EQ(read(cache / "books" / f.filename()), std::to_string(i));
        } else {
            ASSERT_NE(at, std::string::npos) << f;
            EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "twice: " << f;
            // The 20 characters are the whole phrase, which is Tcl's error for a command that does
            // not exist: the label's command was deleted with its window.
            EXPECT_EQ(log.compare(at + line.size(), 20, "invalid command name"), 0) << log;
            EXPECT_FALSE(fs::exists(cache / "books" / f.filename()));
        }
    }
    EXPECT_FALSE(tk::exists(top));
}

}  // namespace

namespace {

TEST_F(CacheWindow, ClosedWhileItsChooserIsOpenEndsQuietly) {
    gui::Watchdog watchdog(60, "the cache window closed under its chooser");
    write(dir / "books/a.txt", "a");
    gui::close_asker_under_chooser((dir / "books").string());
    const int calls = gui::chooser_calls();
    // Tk keeps its folder chooser's window withdrawn for the next use, so it is left out when the
    // windows before and after are compared.
    auto windows = [] {
        auto all = tk::call_list({"winfo", "children", "."});
        all.erase(std::remove(all.begin(), all.end(), ".__tk_choosedir"), all.end());
        return all;
    };
    const auto before = windows();
    // As the main window's button runs it: whatever it lets through would
    // go to standard error.
    const std::string handler = tk::command([&](const auto&) { shelf->cache_book(); });
    // Made before the handler is called and read after events were handled, so errors reported
    // later from the event loop are caught as well.
    StderrFile err;
    tk::call({handler});
    gui::pump();
    EXPECT_EQ(err.text(), "");
    // Renaming to nothing deletes the command, whose function refers to this test.
    tk::call({"rename", handler, ""});
    EXPECT_EQ(gui::chooser_calls(), calls + 1);
    EXPECT_EQ(tk::call({"winfo", "ismapped", ".__tk_choosedir"}), "0");
    EXPECT_EQ(windows(), before) << "the window is gone, and nothing else was made";
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(fs::exists(cache / "books"));
}

TEST_F(CacheWindow, CancelledChooserStillCreatesCacheAndCopiesNothing) {
    // An empty answer is also an empty path. Taken as the current folder, it would bring this file
    // into the cache.
    write(dir / "stray.txt", "not to be copied");  // in the current folder
    std::string top = open("");
    EXPECT_TRUE(fs::is_directory(cache));
    ASSERT_EQ(slaves(top).size(), 3u);
    run(top);
    EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
    // The run still ends with the success box: no file was tried, so none failed.
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_TRUE(texts().empty());
}

TEST_F(CacheWindow, DotsInTheChosenPathAreResolvedBeforeItsNameIsTaken) {
    // The program's own config.ini and working folder, and a folder D that
    // holds a config.ini of its own.
    const std::string own = "# the program's own\r\nAdd>{Mine}~{/mine.exe}\r\n";
    // This file would do the damage. The last part of "D/sub/.." is "..", and cache/".." is the
    // working folder, so a destination made from the unresolved name would put this config.ini
    // over the program's own.
    write(dir / "config.ini", own);
    const fs::path d = dir / "shelf/D";
    write(d / "config.ini", "Add>{Foreign}~{/foreign.exe}\r\n");
    write(d / "bin/book.exe", "book");
    fs::create_directories(d / "sub");
    // The link leads into D/bin. Shortened as text, "link/.." would be shelf; followed by the
    // system, it is D.
    fs::create_directory_symlink(d / "bin", dir / "shelf/link");
    // Every entry of the working folder but cache, a file by its mode and a
    // digest of its content (the pictures would fill a failure's report).
    auto outside_cache = [&] {
        // Erasing returns the next entry, so the loop steps forward itself only for entries it
        // keeps. The digests are compared within this process alone.
        auto all = snapshot(dir);
        for (auto it = all.begin(); it != all.end();) {
            if (it->first.rfind("cache", 0) == 0) {
                it = all.erase(it);
                continue;
            }
            if (it->second != "dir")
                it->second = std::to_string(std::hash<std::string>{}(it->second));
            ++it;
        }
        return all;
    };
    const auto working = outside_cache();

    struct Case {
        std::string chosen;
        fs::path cwd;  // what a relative path is taken against
    };
    const Case cases[] = {
        {(d / "sub/..").string(), dir},
        {(d / ".").string(), dir},
        {(d / "sub/../.").string(), dir},
        {"..", d / "sub"},
        {".", d},
        {"sub/..", d},
        {"./sub/../sub/..", d},
        // The system resolves ".." after the link: the folder D.
        {(dir / "shelf/link/..").string(), dir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen + " in " + c.cwd.string());
        gui::clear_boxes();
        // Without the copy from the case before, this case's result must come from its own run.
        fs::remove_all(cache);
        // Set before the window is opened and kept until the run has ended, so that a relative
        // choice means the same folder the whole time.
        fs::current_path(c.cwd);
        std::string top = open(c.chosen);
        run(top);
        fs::current_path(dir);
        EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
        EXPECT_EQ(read(dir / "config.ini"), own);
        EXPECT_EQ(outside_cache(), working);
        std::vector<std::string> in_cache;
        for (const auto& e : fs::directory_iterator(cache))
            in_cache.push_back(e.path().filename().string());
        // Exactly one entry, under the folder's real name: none called "sub" or "link", and no
        // contents spread over cache itself.
        EXPECT_EQ(in_cache, std::vector<std::string>{"D"});
        EXPECT_EQ(snapshot(cache / "D"), snapshot(d));
    }

    // "." in the working folder: it is copied under its own name, the copy
    // itself left out.
    gui::clear_boxes();
    fs::remove_all(cache);
    run(open("."));
    EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(read(dir / "config.ini"), own);
    EXPECT_EQ(outside_cache(), working);
    // The copy of "." carries the working folder's name, so it lies in cache beside nothing else
    // and its own cache folder stays empty.
    const fs::path copy = cache / dir.filename();
    EXPECT_EQ(read(copy / "config.ini"), own);
    EXPECT_EQ(snapshot(copy / "shelf/D"), snapshot(d));
    EXPECT_TRUE(fs::is_empty(copy / "cache"));
}

TEST_F(CacheWindow, ChosenPathEndingInASeparatorCopiesIntoCacheItself) {
    // As a drive root ("D:/") comes from the chooser: the base name is empty.
    write(dir / "drive/top.txt", "t");
    write(dir / "drive/shelf/book.exe", "b");
    // Joining an empty name to cache gives cache itself, so the contents land there without a
    // folder called drive around them.
    run(open((dir / "drive").string() + "/"));
    EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(read(cache / "top.txt"), "t");
    EXPECT_EQ(read(cache / "shelf/book.exe"), "b");
}

TEST_F(CacheWindow, FolderRemovedBeforeThePressIsAFailedEntry) {
    write(dir / "gone/file", "f");
    std::string top = open((dir / "gone").string());
    // The choice was valid when it was made; the folder is listed only after the press. Its
    // destination is made before that listing, so an empty folder is left in cache.
    fs::remove_all(dir / "gone");
    run(top);
    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    EXPECT_TRUE(fs::is_directory(cache / "gone"));
    EXPECT_TRUE(fs::is_empty(cache / "gone"));
    const std::string gone = (dir / "gone").string();
    // Compared whole: the folder takes the place of a file name, and there is one line for it, not
    // one for every file it once held.
    EXPECT_EQ(read(dir / "logs/error.txt"), "無法移動檔案 " + gone + " 錯誤: cannot list '" + gone +
                                                "': No such file or directory\r\n");
}

TEST_F(CacheWindow, FileNamedLogsShowsTheLogFailureAndClosesTheWindow) {
    fs::path src = dir / "books";
    write(src / "a.txt", "a");
    ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0644), 0);
    write(dir / "logs", "a file, not a folder");
    std::string top = open(src.string());
    // An exception that left the worker would be printed here. The run has to turn it into a box
    // instead, and still close the window, which run() waits for.
    StderrFile err;
    run(top);
    auto got = messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], kSomeFailed);
    EXPECT_EQ(got[1].rfind("error|錯誤|儲存日誌失敗! ", 0), 0u) << got[1];
    EXPECT_NE(got[1].find("logs"), std::string::npos) << got[1];
    EXPECT_EQ(read(dir / "logs"), "a file, not a folder");
    EXPECT_EQ(read(cache / "books/a.txt"), "a");
    EXPECT_EQ(err.text().find("Exception in cache worker"), std::string::npos) << err.text();
}

TEST_F(CacheWindow, WindowClosedBeforeTheStatusLabelEndsTheRunWithTheFailureBox) {
    write(dir / "books/a.txt", "a");
    std::string top = open((dir / "books").string());
    StderrFile err;
    press(top);
    // The worker's changes to the window are carried out while events are handled, and none were
    // handled since the press. The window is therefore gone before the status label can be made.
    tk::call({"destroy", top});  // before the worker's first change is carried out
    ASSERT_TRUE(gui::wait_until([&] { return !gui::boxes().empty(); }));
    auto got = messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("error|錯誤|緩存失敗! ", 0), 0u) << got[0];
    EXPECT_GT(got[0].size(), std::string("error|錯誤|緩存失敗! ").size());
    EXPECT_EQ(err.text().find("Exception in cache worker"), std::string::npos) << err.text();
    EXPECT_TRUE(fs::is_directory(cache / "books"));
    // The destination folder exists because it is made before the label, but no file was tried, so
    // there is nothing to copy back or to log.
    EXPECT_FALSE(fs::exists(cache / "books/a.txt"));
    EXPECT_FALSE(fs::exists(dir / "logs"));
}

// A step without a guard of its own fails after some files failed: the
// failures so far reach the log, the failure box shows the error text, and
// the window closes.
TEST_F(CacheWindow, FailureThatEndsTheCopyEarlyIsLoggedShownAndClosesTheWindow) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& src)> make;
        const char* error;  // in the box's error text
    };
    const Case cases[] = {
        {"a file where a folder must be made",
         [&](const fs::path& src) {
             // The name is taken in cache by a file, so the folder for sub/b.txt cannot be made
             // there.
             write(src / "sub/b.txt", "b");
             write(cache / src.filename() / "sub", "in the way");
         },
         "sub"},
        {"a folder path too long for the system",
         [&](const fs::path& src) {
             // The source folder fits, its counterpart under the longer cache
             // path does not.
             fs::path deep = src;
             // Parts of 200 bytes are added while they fit and the rest is filled up. From a
             // source path of 40 bytes, 20 parts give 40 + 20 * 201 = 4060, and a last part of 32
             // makes 4093. With "/x" that is 4095, the longest path Linux takes; the counterpart
             // is longer by "/cache", so 4099, and is refused.
             const size_t want = 4093;
             while (deep.string().size() + 1 + 200 < want) deep /= std::string(200, 'd');
             deep /= std::string(want - deep.string().size() - 1, 'e');
             ASSERT_EQ(deep.string().size(), want);
             write(deep / "x", "x");
         },
         "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gui::clear_boxes();
        fs::path src = dir / "books";
        // Remains of the case before could otherwise be in the way or pass for results of this
        // one.
        fs::remove_all(src);
        fs::remove_all(cache);
        fs::remove_all(dir / "logs");
        write(src / "a.txt", "a");
        // Lies in the top folder, like a.txt, whose files come before any sub-folder. One copy and
        // one failure are thus certain before the step that ends the run.
        ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0644), 0);
        c.make(src);
        std::string top = open(src.string());
        StderrFile err;
        run(top);
        auto got = messages();
        // The failure box stands alone: the log is written, but the two boxes of a run that
        // reached its end are not shown.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rfind("error|錯誤|緩存失敗! ", 0), 0u) << got[0];
        EXPECT_NE(got[0].find(c.error), std::string::npos) << got[0];
        EXPECT_EQ(read(cache / "books/a.txt"), "a");
        std::string log = read(dir / "logs/error.txt");
        EXPECT_EQ(log.rfind("無法移動檔案 " + (src / "pipe").string() + " 錯誤: ", 0), 0u) << log;
        EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
        EXPECT_EQ(err.text().find("Exception in cache worker"), std::string::npos) << err.text();
    }
}

TEST_F(CacheWindow, FoldersThatCannotBeListedAreFailedEntries) {
    // Root may list a folder whatever its mode, so the failure wanted here needs another user. The
    // result of the second run stands for this one.
    if (::geteuid() == 0) {
        EXPECT_EQ(test_support::rerun_as_nobody(), 0);
        return;
    }
    auto line = [](const fs::path& folder) {
        return "無法移動檔案 " + folder.string() + " 錯誤: cannot list '" + folder.string() +
               "': Permission denied\r\n";
    };
    // Inside the chosen folder: the rest is copied, the folder is logged.
    fs::path src = dir / "books";
    write(src / "a.txt", "a");
    write(src / "closed/hidden", "h");
    write(src / "open/b.txt", "b");
    ::chmod((src / "closed").c_str(), 0);
    run(open(src.string()));
    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    EXPECT_EQ(read(cache / "books/a.txt"), "a");
    EXPECT_EQ(read(cache / "books/open/b.txt"), "b");
    // A sub-folder is listed before its counterpart is made, so a failed one leaves nothing. For
    // the chosen folder below it is the other way round, and an empty destination stays.
    EXPECT_FALSE(fs::exists(cache / "books/closed"));
    EXPECT_EQ(read(dir / "logs/error.txt"), line(src / "closed"));

    // The chosen folder itself: its destination is made, nothing copied.
    gui::clear_boxes();
    fs::path locked = dir / "locked";
    write(locked / "c.txt", "c");
    ::chmod(locked.c_str(), 0);
    run(open(locked.string()));
    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    EXPECT_TRUE(fs::is_directory(cache / "locked"));
    EXPECT_TRUE(fs::is_empty(cache / "locked"));
    // Equal to one line, although the first run logged another folder: every run's log replaces
    // the one before.
    EXPECT_EQ(read(dir / "logs/error.txt"), line(locked));
    ::chmod(locked.c_str(), 0755);
    ::chmod((src / "closed").c_str(), 0755);
}

TEST_F(CacheWindow, LogThatCannotBeWrittenShowsTheErrorBox) {
    fs::path src = dir / "books";
    fs::create_directories(src);
    ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0644), 0);
    // A folder cannot be opened as a file for writing, not even by root.
    fs::create_directories(dir / "logs/error.txt");  // a folder where the file must go
    std::string top = open(src.string());
    run(top);
    auto got = messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], kSomeFailed);
    EXPECT_EQ(got[1].rfind("error|錯誤|儲存日誌失敗! ", 0), 0u) << got[1];
    EXPECT_GT(got[1].size(), std::string("error|錯誤|儲存日誌失敗! ").size());
}

TEST_F(CacheWindow, HostileNamesAreCopiedAndShownAsData) {
    // In a Tcl script brackets run a command, a dollar sign reads a variable, and braces and
    // quotes group words. Were a path pasted into a script, "[exit 3]" would end the test process;
    // passed as one argument, it stays text. The names logs and cache below are also used by the
    // program itself.
    const std::string folder = "[exit 3] {a} \"q\" $env(HOME)";
    const std::vector<std::string> files = {
        "a b.txt", "\"quoted\".txt", "[exit 3]", "{", "$x", "logs", "cache", "back\\slash",
    };
    fs::path src = dir / folder;
    for (const auto& f : files) write(src / f, "content of " + f);
    write(src / "[sub]" / "{inner} x", "inner");
    std::string top = open(src.string());
    testing::internal::CaptureStdout();
    run(top);
    auto notes = notes_in(testing::internal::GetCapturedStdout());
    EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(snapshot(cache / folder), snapshot(src));
    std::set<std::string> want;
    for (const auto& f : files) want.insert("拷貝" + (src / f).string() + "...");
    want.insert("拷貝" + (src / "[sub]" / "{inner} x").string() + "...");
    EXPECT_EQ(std::set<std::string>(notes.begin(), notes.end()), want);
    // The label was given the same text as standard output, so no character was lost or replaced
    // on the way through Tk.
    EXPECT_EQ(texts(), notes);
}

TEST_F(CacheWindow, TwoRunsInOneWindowEachGetTheirLabel) {
    fs::path src = dir / "books";
    for (int i = 0; i < 40; ++i) write(src / ("f" + std::to_string(i)), std::string(i * 100, 'x'));
    std::string top = open(src.string());
    press(top);
    // No events are handled between the presses, so the second run starts before the first has
    // shown its label.
    press(top);
    // Counts ended runs by their last box. A run with failures shows kSomeFailed and then kSeeLog
    // or an error box, so kSomeFailed is left out; counting it would make one failed run look like
    // two.
    auto finals = [&] {
        int n = 0;
        for (const auto& m : messages())
            if (m == kSuccess || m == kSeeLog || m.rfind("error|", 0) == 0) ++n;
        return n;
    };
    ASSERT_TRUE(gui::wait_until([&] { return finals() == 2 && !tk::exists(top); }, 60));
    auto made = tk::get_list("::pgtest_made");
    EXPECT_EQ(std::count(made.begin(), made.end(), "等待中...."), 2);
    // The first run to finish copied everything; the other one may have
    // failed on what was left after the window went, and logged it.
    EXPECT_EQ(snapshot(cache / "books"), snapshot(src));
    // The first run to end had its window all along, and the two write the same contents, so it
    // has no failures to show.
    EXPECT_EQ(messages().front(), kSuccess);
}

TEST_F(CacheWindow, FileThatDoesNotFitIsLoggedAndTheRestCopied) {
    fs::path src = dir / "books";
    write(src / "small.txt", "s");
    write(src / "large.bin", std::string(300000, 'L'));
    std::string top = open(src.string());
    {
        // Holds for the run alone: the source of 300000 bytes was written before, and the checks
        // come after. The small file and the log stay far below the limit, so one failure is
        // expected.
        test_support::FileSizeLimit full(100000);  // as a disk that fills up
        run(top);
    }
    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    EXPECT_EQ(read(cache / "books/small.txt"), "s");
    std::string log = read(dir / "logs/error.txt");
    EXPECT_EQ(log.rfind("無法移動檔案 " + (src / "large.bin").string() + " 錯誤: ", 0), 0u) << log;
    // The failed copy must not touch its source. What is left of it in cache is not checked.
    EXPECT_EQ(read(src / "large.bin"), std::string(300000, 'L'));
}

}  // namespace

namespace {

TEST_F(CacheWindow, RunLeavesANewWindowUnderTheSamePathAlone) {
    fs::path src = dir / "books";
    for (int i = 0; i < 5; ++i) write(src / ("f" + std::to_string(i)), "x");
    std::string top = open(src.string());
    // The window goes while the second text is being set. When Tk is next idle, a new window and a
    // status label are made under the same paths, so a run that knows its widgets by path alone
    // would take them for its own.
    tk::set_var("::pgtest_kill_win", top);
    tk::set_var("::pgtest_kill_at", "2");
    // The freed paths are taken again at once, as by the next window opened.
    gui::eval("set ::pgtest_after_kill {toplevel " + top + "; label " + top +
              ".status1 -text other}");
    press(top);
    ASSERT_TRUE(gui::wait_until([&] { return messages().size() == 2; }, 30));
    EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    // The run's last step would destroy its window right after the boxes.
    EXPECT_FALSE(gui::wait_until([&] { return !tk::exists(top); }, 1.0));
    ASSERT_TRUE(tk::exists(top));
    EXPECT_EQ(tk::call({top + ".status1", "cget", "-text"}), "other");
    // The new label was made with the traced label command, so a text set on it by the old run
    // would be counted here as a third.
    EXPECT_EQ(texts().size(), 2u);
}

}  // namespace

namespace {

TEST_F(CacheWindow, CachingAgainReplacesFilesAndOnlyAddsToTheCache) {
    fs::path src = dir / "books";
    write(src / "a.txt", "first");
    write(src / "ro.txt", "ro v1", 0444);
    run(open(src.string()));
    write(src / "a.txt", "second, and longer");
    // Removed first, because a file with mode 0444 cannot be opened for writing by an ordinary
    // user. The copy in cache has the same mode, which is what the two outcomes below depend on.
    fs::remove(src / "ro.txt");
    write(src / "ro.txt", "ro v2", 0444);
    write(src / "new.txt", "new");
    gui::clear_boxes();
    run(open(src.string()));
    EXPECT_EQ(read(cache / "books/a.txt"), "second, and longer");
    EXPECT_EQ(read(cache / "books/new.txt"), "new");
    // Root may replace the read-only copy; any other user gets it logged.
    if (::geteuid() == 0) {
        EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
        EXPECT_EQ(read(cache / "books/ro.txt"), "ro v2");
    } else {
        EXPECT_EQ(messages(), (std::vector<std::string>{kSomeFailed, kSeeLog}));
    }
}

TEST_F(CacheWindow, FoldersWithTheSameNameShareOneDestination) {
    write(dir / "here/books/only_here", "h");
    write(dir / "here/books/both", "from here");
    write(dir / "there/books/only_there", "t");
    write(dir / "there/books/both", "from there");
    run(open((dir / "here/books").string()));
    // Lands in the folder the first run made. Files that exist there alone are kept, and the one
    // with the same name is replaced by the later copy.
    run(open((dir / "there/books").string()));
    EXPECT_EQ(read(cache / "books/only_here"), "h");
    EXPECT_EQ(read(cache / "books/only_there"), "t");
    EXPECT_EQ(read(cache / "books/both"), "from there");
    // Two entries, since the boxes were not cleared between the runs.
    EXPECT_EQ(messages(), (std::vector<std::string>{kSuccess, kSuccess}));
}

}  // namespace

namespace {

// Two runs in one window with Tk's own boxes, pressed by their buttons: the
// second press right after the first, or 150 ms later. Each box is shown
// alone, in the order asked for, and waits for its own click; the log that
// each run points to is its own.
TEST_F(CacheWindow, TwoRunsWithRealBoxesShowEveryBoxInTurn) {
    for (int gap_ms : {0, 150}) {
        SCOPED_TRACE("gap " + std::to_string(gap_ms) + " ms");
        fs::path src = dir / ("books" + std::to_string(gap_ms));
        write(src / "a.txt", "alpha");
        write(src / "sub/b.txt", "beta");
        // Alone in the deepest folder, so that it is the last file of the walk.
        fs::create_directories(src / "sub/deep");
        const fs::path pipe = src / "sub/deep/pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);  // fails in every run
        std::string top = open(src.string());
        gui::Watchdog watchdog(60, "two cache runs with real boxes");
        gui::RealBoxes boxes;
        std::vector<std::string> logs;
        // Both runs write the same log file, so it is read while its box is up; after the second
        // run it would hold that run's log alone.
        boxes.before_press = [&](const std::string& message) {
            if (message == "請檢查logs/error.txt以獲得更多資訊。")
                logs.push_back(read(dir / "logs/error.txt"));
        };
        // The first box stays up until the second press, as a user's would,
        // and until both runs have reached the last file: the first run to
        // end closes the window, and the other run's files left then fail
        // too (as they should), which would put them in its log.
        bool second = false, released = false;
        // The text a run's label shows while it is at the pipe, the last entry of the walk.
        const std::string at_last = "拷貝" + pipe.string() + "...";
        // Each run has a status label of its own in the shared window, so two labels with this
        // text mean that both have arrived.
        auto both_at_last = [&] {
            int n = 0;
            for (const auto& w : slaves(top))
                if (tk::call({"winfo", "class", w}) == "Label" &&
                    tk::call({w, "cget", "-text"}) == at_last)
                    ++n;
            return n == 2;
        };
        boxes.ready = [&](const std::string&) {
            // Once released it stays so. The later boxes may come when the window and its labels
            // have gone, and asking for them again would fail.
            if (!released) released = second && both_at_last();
            return released;
        };
        std::string start = slaves(top).at(1);
        // Made as a Tcl command, so the same press can be called directly or be handed to "after",
        // which runs it from the event loop while the first run is under way.
        std::string press_again = tk::command(
            [&](const auto&) {
                tk::call({start, "invoke"});
                second = true;
            },
            top);
        tk::call({start, "invoke"});
        if (gap_ms == 0)
            tk::call({press_again});
        else
            tk::call({"after", std::to_string(gap_ms), press_again});
        // Two runs with two boxes each.
        ASSERT_TRUE(
            gui::wait_until([&] { return boxes.pressed().size() == 4 && !tk::exists(top); }, 50));
        EXPECT_FALSE(boxes.overlapped());
        // Which run asks first depends on the copying; each run's first box
        // comes before its second.
        auto pressed = boxes.pressed();
        // The first box of all must be of this kind. After it the order can be first, first, log,
        // log or first, log, first, log, so the list is sorted before it is compared.
        EXPECT_EQ(pressed.front(), "某些文件緩存失敗。");
        std::sort(pressed.begin(), pressed.end());
        EXPECT_EQ(pressed, (std::vector<std::string>{"某些文件緩存失敗。", "某些文件緩存失敗。",
                                                     "請檢查logs/error.txt以獲得更多資訊。",
                                                     "請檢查logs/error.txt以獲得更多資訊。"}));
        const std::string line = "無法移動檔案 " + pipe.string() + " 錯誤: ";
        ASSERT_EQ(logs.size(), 2u);
        for (const auto& log : logs) {
            EXPECT_EQ(log.rfind(line, 0), 0u) << log;
            // One line in each log: the pipe failed, and no file was lost to the other run closing
            // the window.
            EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
        }
        EXPECT_EQ(read(cache / src.filename() / "a.txt"), "alpha");
        EXPECT_EQ(read(cache / src.filename() / "sub/b.txt"), "beta");
        // Tk's message box has this path while it is shown, so none was left open.
        EXPECT_FALSE(tk::exists(".__tk__messagebox"));
    }
}

}  // namespace
