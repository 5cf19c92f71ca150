// The quick-search window and its background scan, against a real Tk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "app/bookshelf.hpp"
#include "app/config_text.hpp"
#include "gui_harness.hpp"
#include "platform/platform.hpp"
#include "tk/tk.hpp"
#include "walk_files.hpp"

namespace {
namespace fs = std::filesystem;

// The placeholder is the real value of the entry's variable, not decoration drawn over an empty
// field, so reading the variable of an untouched entry gives this text. The tests compare it
// whole.
const std::string kPlaceholder = "請輸入內容...按下Enter後即可加入列表!";

// Tk lists a toplevel among the children of the window its path is under. That is how open_window
// finds new windows below "." and start_scan finds a progress window below its quick-search
// window.
std::vector<std::string> children(const std::string& w) {
    return tk::call_list({"winfo", "children", w});
}

std::string wclass(const std::string& w) {
    return tk::call({"winfo", "class", w});
}

// Every descendant of w, depth first, in creation order.
std::vector<std::string> descendants(const std::string& w) {
    // A widget goes in before its own subtree, so a parent comes ahead of what it holds. Callers
    // that pick a widget by position with at(0) or at(1) depend on this order.
    std::vector<std::string> out;
    for (const auto& c : children(w)) {
        out.push_back(c);
        auto sub = descendants(c);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

// The window w itself is not tested, just what lies below it. Matches keep the order of
// descendants: in a quick-search window, Listbox 0 shows the found books and Listbox 1 the filter
// names.
std::vector<std::string> of_class(const std::string& w, const std::string& cls) {
    std::vector<std::string> out;
    for (const auto& d : descendants(w))
        if (wclass(d) == cls) out.push_back(d);
    return out;
}

std::string cget(const std::string& w, const std::string& opt) {
    return tk::call({w, "cget", opt});
}

std::string grid_info(const std::string& w) {
    return tk::call({"grid", "info", w});
}

// The newline that ends the text gives no extra empty element: "a\nb\n" becomes {"a", "b"}, and
// empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Calls fn with every text the scan's label is given, as it is given.
void on_label_text(const std::string& label, std::function<void(const std::string&)> fn) {
    // The trace sits on the variable behind the label and fires when that variable is written. The
    // text already shown when the trace is added is therefore not reported; attach it before the
    // first change that matters.
    std::string var = tk::call({label, "cget", "-textvariable"});
    // The closure copies fn and var because it runs long after this function has returned. Naming
    // label as the owner lets the command go with the label. Anything fn itself holds by reference
    // must live as long as the label does.
    std::string cb = tk::command([fn, var](const auto&) { fn(tk::get_var(var)); }, label);
    tk::call({"trace", "add", "variable", var, "write", cb});
}

// Standard output captured for a scope; released on the way out, so that a
// failed assertion does not swallow the test's own report.
class captured_stdout {
  public:
    // GoogleTest allows one capture of standard output at a time, so two of these objects must not
    // overlap in a test.
    captured_stdout() { testing::internal::CaptureStdout(); }
    ~captured_stdout() {
        if (!taken_) testing::internal::GetCapturedStdout();
    }
    // Ends the capture and hands over its text. The flag makes a second call return "" and keeps
    // the destructor from ending a capture that is already over.
    std::string take() {
        if (taken_) return "";
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

  private:
    bool taken_ = false;
};

class QuickSearch : public gui::Fixture {
  protected:
    void SetUp() override {
        gui::Fixture::SetUp();
        shelf.emplace(bookshelf::no_main_t{});
    }
    void TearDown() override {
        // No scan may outlive the test's bookshelf.
        EXPECT_TRUE(gui::wait_until([&] { return scans_running() == 0; }, 60));
        gui::Fixture::TearDown();
    }

    // Opens a quick-search window whose chooser answers folder.
    std::string open_window(const std::string& folder) {
        // The new window is found by comparing the children of "." before and after the call. The
        // chooser's answer has to be set first, since the folder is asked for while the window is
        // being opened. An empty answer stands for a cancelled chooser.
        auto before = children(".");
        gui::answer_directory(folder);
        shelf->lightweight_search_window();
        for (const auto& c : children("."))
            if (std::find(before.begin(), before.end(), c) == before.end()) {
                // Events reach only windows that are on the screen.
                gui::wait_until([&] { return tk::call({"winfo", "viewable", entry(c)}) == "1"; });
                return c;
            }
        ADD_FAILURE() << "no window";
        return "";
    }
    // Throws std::out_of_range when there is no Entry below w, which ends the test at that point
    // instead of letting it go on with an empty path.
    std::string entry(const std::string& w) { return of_class(w, "Entry").at(0); }
    std::string button(const std::string& w, const std::string& text) {
        for (const auto& b : of_class(w, "Button"))
            if (cget(b, "-text") == text) return b;
        ADD_FAILURE() << "no button " << text;
        return "";
    }
    void add_filter(const std::string& w, const std::string& name) {
        std::string e = entry(w);
        press_return(e, name);
    }
    // Types text into the entry, which has the focus, and presses Return.
    void press_return(const std::string& e, const std::string& text) {
        // Tk delivers key events to the window with the focus, so the entry must have it before
        // Return is generated. The pump lets the focus change be handled, placeholder removal
        // included, before the text is put in.
        tk::force_focus(e);
        gui::pump();
        // The text is written through the variable instead of key by key, so braces, backslashes
        // and Chinese characters reach the handler exactly as the test gave them.
        tk::set_var(cget(e, "-textvariable"), text);
        tk::call({"event", "generate", e, "<Return>"});
    }
    // Presses "開始搜索"; the scan's progress window is returned.
    std::string start_scan(const std::string& w) {
        // Earlier scans of the same window may still have their progress windows open, so just a
        // Toplevel that was not there before counts. On return the scan is still in its initial
        // wait: a test can attach a trace to the label, or destroy the window, before the walk
        // begins.
        auto before = children(w);
        tk::call({button(w, "開始搜索"), "invoke"});
        for (const auto& c : children(w))
            if (wclass(c) == "Toplevel" &&
                std::find(before.begin(), before.end(), c) == before.end())
                return c;
        ADD_FAILURE() << "no progress window";
        return "";
    }
    // The variable's name is read from the bookshelf at each call. Once a newer quick-search
    // window is open, this gives the newer window's list; a test that needs the older one must
    // save its name beforehand.
    std::vector<std::string> found() { return tk::get_list(shelf->found_list); }
    int scans_running() {
        // A scan is counted by the title of its progress window. Those windows lie below their
        // quick-search windows, so the search covers all descendants of "." and not just its
        // children.
        int n = 0;
        for (const auto& d : descendants("."))
            if (wclass(d) == "Toplevel" && tk::call({"wm", "title", d}) == "搜索模式") ++n;
        return n;
    }
    // Creates missing parent folders, so a test can name a deep path directly. The stream is a
    // temporary and closes at the end of its statement, so the file is complete before any scan
    // looks for it.
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }

    std::optional<bookshelf> shelf;
};

TEST_F(QuickSearch, WindowAsLaidOut) {
    std::string w = open_window((dir / "books").string());
    EXPECT_EQ(gui::chooser_calls(), 1);
    EXPECT_EQ(tk::call({"wm", "title", w}), "快速搜索");
    // The geometry string also carries the position, as in "750x800+10+20". The first seven
    // characters are the size, which is all the test fixes; where the window lands is up to the
    // window manager.
    gui::pump();
    EXPECT_EQ(tk::call({"wm", "geometry", w}).substr(0, 7), "750x800");
    EXPECT_EQ(tk::call({"wm", "resizable", w}), "0 0");
    // rfind with position 0 is a prefix test: the focus may be on the window itself or on a widget
    // inside it.
    EXPECT_EQ(tk::call({"focus"}).rfind(w, 0), 0u);

    auto top = children(w);
    ASSERT_EQ(top.size(), 5u);
    const char* texts[] = {"請先選擇搜索路徑(不支援網路硬碟)", "將在此路徑進行搜索:", ""};
    // The folder is never created here. The third label shows the chosen path as text, so the test
    // needs no real tree, and the empty third entry of texts is just a filler for this value.
    std::string third = (dir / "books").string();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wclass(top[i]), "Label");
        EXPECT_EQ(cget(top[i], "-text"), i == 2 ? third : texts[i]);
        EXPECT_EQ(cget(top[i], "-font"), "Arial 10");
        std::string pack = tk::call({"pack", "info", top[i]});
        EXPECT_NE(pack.find("-anchor n"), std::string::npos) << pack;
        // pack info prints its options in a fixed order with -padx next to -pady, so both can be
        // matched as one piece of text. The same holds for the -side that follows them below.
        EXPECT_NE(pack.find(i == 2 ? "-padx 0 -pady 0" : "-padx 10 -pady 10"), std::string::npos)
            << pack;
    }
    std::string left = top[3], right = top[4];
    EXPECT_NE(tk::call({"pack", "info", left}).find("-padx 20 -pady 20 -side left"),
              std::string::npos);
    EXPECT_NE(tk::call({"pack", "info", right}).find("-padx 20 -pady 0 -side right"),
              std::string::npos);

    auto l = children(left);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(cget(l[0], "-text"), "找到的電子書:");
    EXPECT_EQ(cget(l[1], "-listvariable"), shelf->found_list);
    EXPECT_EQ(cget(l[1], "-width"), "40");
    EXPECT_EQ(cget(l[1], "-height"), "39");
    EXPECT_EQ(cget(l[1], "-font"), "Arial 10");
    EXPECT_EQ(wclass(l[2]), "Scrollbar");
    EXPECT_EQ(cget(l[2], "-width"), "28");
    EXPECT_EQ(cget(l[2], "-orient"), "vertical");
    EXPECT_NE(grid_info(l[0]).find("-column 0 -row 0"), std::string::npos);
    EXPECT_NE(grid_info(l[0]).find("-sticky w"), std::string::npos);
    EXPECT_NE(grid_info(l[1]).find("-column 0 -row 1"), std::string::npos);
    EXPECT_NE(grid_info(l[2]).find("-column 1 -row 1"), std::string::npos);
    EXPECT_NE(grid_info(l[2]).find("-sticky ns"), std::string::npos);
    EXPECT_TRUE(found().empty());
    // The scroll bar and the list box drive each other.
    tk::append_list(shelf->found_list, std::vector<std::string>(100, "a>b"));
    gui::pump();
    // With 100 rows in a list box 39 rows high, row 50 can stand at the top, so moving to 0.5 is
    // within reach and the first fraction is 50/100 = 0.5.
    tk::call({l[2], "set", "0.5", "0.6"});
    tk::call({l[1], "yview", "moveto", "0.5"});
    gui::pump();
    EXPECT_EQ(tk::call_list({l[2], "get"}).at(0).substr(0, 3), "0.5");

    auto r = children(right);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(cget(r[0], "-text"), "識別名稱:");
    EXPECT_EQ(cget(r[1], "-height"), "30");
    EXPECT_EQ(cget(r[1], "-width"), "40");
    EXPECT_EQ(cget(r[2], "-fg"), "gray");
    EXPECT_EQ(cget(r[2], "-width"), "40");
    EXPECT_EQ(tk::get_var(cget(r[2], "-textvariable")), kPlaceholder);
    // The two buttons share relief, border and padding, so the table holds just what differs
    // between them: text, background and grid cell. The black foreground is the same in both rows.
    struct Btn {
        std::string w, text, bg, fg, grid;
    } buttons[] = {{r[3], "開始搜索", "#fcf003", "black", "-column 1 -row 3"},
                   {r[4], "添加至設定檔", "#85e2ff", "black", "-column 0 -row 3"}};
    for (const auto& b : buttons) {
        EXPECT_EQ(cget(b.w, "-text"), b.text);
        EXPECT_EQ(cget(b.w, "-bg"), b.bg);
        EXPECT_EQ(cget(b.w, "-fg"), b.fg);
        EXPECT_EQ(cget(b.w, "-relief"), "groove");
        EXPECT_EQ(cget(b.w, "-borderwidth"), "2");
        EXPECT_EQ(cget(b.w, "-padx"), "10");
        EXPECT_NE(grid_info(b.w).find(b.grid), std::string::npos);
        EXPECT_NE(grid_info(b.w).find("-sticky ew"), std::string::npos);
    }
    EXPECT_NE(grid_info(r[2]).find("-column 0 -row 2"), std::string::npos);
    EXPECT_NE(grid_info(r[0]).find("-pady 15"), std::string::npos);
    EXPECT_EQ(tk::call({"grid", "columnconfigure", right, "1", "-weight"}), "1");
}

TEST_F(QuickSearch, PlaceholderComesAndGoes) {
    std::string w = open_window("");
    std::string e = entry(w);
    std::string var = cget(e, "-textvariable");
    // Generated focus events run the bound handlers at once, so the steps do not depend on the
    // window manager really moving the focus.
    tk::call({"event", "generate", e, "<FocusIn>"});
    EXPECT_EQ(tk::get_var(var), "");
    EXPECT_EQ(cget(e, "-fg"), "black");
    tk::call({"event", "generate", e, "<FocusOut>"});
    EXPECT_EQ(tk::get_var(var), kPlaceholder);
    EXPECT_EQ(cget(e, "-fg"), "gray");
    tk::call({"event", "generate", e, "<FocusIn>"});
    // Two blanks count as text. The placeholder comes back for an entry that is exactly empty, so
    // here the blanks stay and the colour stays black.
    tk::set_var(var, "  ");
    tk::call({"event", "generate", e, "<FocusOut>"});
    EXPECT_EQ(tk::get_var(var), "  ");
    EXPECT_EQ(cget(e, "-fg"), "black");
    // Text other than the placeholder is never taken away on focus.
    tk::call({"event", "generate", e, "<FocusIn>"});
    EXPECT_EQ(tk::get_var(var), "  ");
}

TEST_F(QuickSearch, ReturnAddsFilterRowsExactly) {
    std::string w = open_window("");
    std::string e = entry(w);
    // Listbox 1 is the filter list on the right; Listbox 0 is the list of found books.
    std::string list = cget(of_class(w, "Listbox").at(1), "-listvariable");
    press_return(e, "");
    EXPECT_TRUE(tk::get_list(list).empty());
    // The names cover a duplicate, outer and double blanks, and characters that Tcl would treat as
    // syntax. All nine must come back unchanged and in order: nothing is trimmed, merged or
    // evaluated.
    const std::vector<std::string> names{"book", "book", " two  words ", "[exit 3]", "{",
                                         "$x",   "a\\b", "中文書",       "it's"};
    for (const auto& n : names) {
        add_filter(w, n);
        EXPECT_EQ(tk::get_var(cget(e, "-textvariable")), "");
    }
    EXPECT_EQ(tk::get_list(list), names);
    // The entry keeps the focus after Return, so it is empty and black, without the placeholder.
    EXPECT_EQ(cget(e, "-fg"), "black");
}

// The rows a scan of top with the filter "book" must give, in walk order, with
// the notes it must write.
struct expected_scan {
    std::vector<std::string> notes, rows;
};
expected_scan expect_scan(const std::string& top) {
    expected_scan e;
    test_support::walk_files(top, [&](const std::string& folder, const std::string& name) {
        // Every file is noted, match or not, before its name is tested. The comparison is exact,
        // so "Book.exe" and "ebook.exe" give a note but no row.
        std::string path = platform::join(folder, name);
        e.notes.push_back(path);
        if (name == "book.exe") {
            // A row is the folder's last component, ">" and the full path: /t/Books/sub gives
            // "sub>/t/Books/sub/book.exe". A folder ending in "/" has an empty filename(), so the
            // filter name stands in: /t/Root/ gives "book>/t/Root/book.exe".
            std::string shown = fs::path(folder).filename().string();
            e.rows.push_back((shown.empty() ? "book" : shown) + ">" + path);
        }
    });
    return e;
}

TEST_F(QuickSearch, ScanNotesEveryFileAndListsTheBooks) {
    fs::path books = dir / "Books";
    for (const char* f : {"book.exe", "Book.exe", "book.EXE", "ebook.exe", "book.exe.bak",
                          ".hidden", "book", "My Novel/book.exe", "My Novel/notes.txt",
                          "sub/deeper/book.exe", "sub/.hidden dir/book.exe", "a b/book.exe",
                          "it's/book.exe", "{br}/book.exe", "[exit 3]/book.exe", "$x/book.exe",
                          "back\\slash/book.exe", "中文書/book.exe", "~tilde/book.exe"})
        touch(books / f);
    fs::create_directory_symlink(books / "My Novel", books / "linked");
    fs::create_directory_symlink(books, books / "sub/up");
    tk::set_var("::x", "substituted");

    std::string w = open_window(books.string());
    add_filter(w, "book");
    captured_stdout out;
    std::string p = start_scan(w);
    EXPECT_EQ(tk::call({"wm", "title", p}), "搜索模式");
    EXPECT_EQ(tk::call({"wm", "resizable", p}), "0 0");
    EXPECT_EQ(tk::call({"grid", "columnconfigure", p, "0", "-weight"}), "1");
    EXPECT_EQ(tk::call({"grid", "rowconfigure", p, "1", "-weight"}), "1");
    auto parts = children(p);
    ASSERT_EQ(parts.size(), 2u);
    std::string label = parts[0], bar = parts[1];
    EXPECT_EQ(cget(label, "-text"), "等待中....");
    EXPECT_EQ(cget(label, "-font"), "Arial 10");
    EXPECT_EQ(cget(label, "-anchor"), "center");
    EXPECT_NE(grid_info(label).find("-column 0 -row 0"), std::string::npos);
    EXPECT_EQ(wclass(bar), "TProgressbar");
    EXPECT_EQ(cget(bar, "-length"), "350");
    EXPECT_EQ(cget(bar, "-mode"), "determinate");
    EXPECT_NE(grid_info(bar).find("-column 0 -row 1"), std::string::npos);
    EXPECT_NE(grid_info(bar).find("-pady 20"), std::string::npos);
    gui::pump();
    EXPECT_EQ(tk::call({"wm", "geometry", p}).substr(0, 7), "400x150");

    std::vector<std::string> shown;
    on_label_text(label, [&](const std::string& t) {
        shown.push_back(t);
        EXPECT_TRUE(found().empty());  // rows come only at the end
    });
    ASSERT_TRUE(gui::wait_until([&] { return !tk::exists(p); }, 60));
    auto notes = lines(out.take());
    auto want = expect_scan(books.string());
    EXPECT_EQ(notes, want.notes);
    EXPECT_EQ(found(), want.rows);
    EXPECT_EQ(want.rows.size(), 12u);
    // The Part's examples, as they come out here.
    auto has = [&](const std::string& row) {
        return std::find(want.rows.begin(), want.rows.end(), row) != want.rows.end();
    };
    std::string b = books.string();
    EXPECT_TRUE(has("Books>" + b + "/book.exe"));
    EXPECT_TRUE(has("My Novel>" + b + "/My Novel/book.exe"));
    EXPECT_TRUE(has("deeper>" + b + "/sub/deeper/book.exe"));
    EXPECT_TRUE(has("[exit 3]>" + b + "/[exit 3]/book.exe"));
    EXPECT_TRUE(has("back\\slash>" + b + "/back\\slash/book.exe"));
    EXPECT_TRUE(has("$x>" + b + "/$x/book.exe"));
    EXPECT_TRUE(has("{br}>" + b + "/{br}/book.exe"));
    EXPECT_TRUE(has("中文書>" + b + "/中文書/book.exe"));
    for (const auto& n : notes) EXPECT_EQ(n.find("linked"), std::string::npos) << n;
    EXPECT_EQ(std::count(notes.begin(), notes.end(), b + "/.hidden"), 1);
    // The label followed the walk: every text it showed was a noted path.
    EXPECT_EQ(shown, notes);  // one label update per file, in walk order
    // The list box shows every row whole, and nothing ran.
    std::string lb = of_class(w, "Listbox").at(0);
    EXPECT_EQ(tk::call({lb, "size"}), "12");
    EXPECT_EQ(tk::get_var("::x"), "substituted");
}

TEST_F(QuickSearch, RootFolderGivesTheFileItsOwnName) {
    fs::path books = dir / "Root";
    touch(books / "book.exe");
    std::string chosen = books.string() + "/";  // as a chooser gives a drive's root
    std::string w = open_window(chosen);
    add_filter(w, "book");
    captured_stdout out;
    std::string p = start_scan(w);
    ASSERT_TRUE(gui::wait_until([&] { return !tk::exists(p); }, 60));
    EXPECT_EQ(lines(out.take()), std::vector<std::string>{chosen + "book.exe"});
    EXPECT_EQ(found(), std::vector<std::string>{"book>" + chosen + "book.exe"});
}

TEST_F(QuickSearch, ScansAppendTheirRowsAsOneBlockWhenTheyEnd) {
    fs::path big = dir / "big", small = dir / "small";
    for (int d = 0; d < 100; ++d) {
        fs::path folder = big / ("d" + std::to_string(d));
        touch(folder / "book.exe");
        for (int f = 0; f < 79; ++f) touch(folder / ("f" + std::to_string(f) + ".exe"));
    }
    touch(small / "one/book.exe");
    touch(small / "two/book.exe");
    std::string a = open_window(big.string());
    add_filter(a, "book");
    std::string a_list = shelf->found_list;
    std::string b = open_window(small.string());
    add_filter(b, "book");
    // The big scan starts first and ends last.
    std::string pa = start_scan(a);
    std::string pb1 = start_scan(b), pb2 = start_scan(b);
    captured_stdout out;
    ASSERT_TRUE(gui::wait_until(
        [&] { return !tk::exists(pa) && !tk::exists(pb1) && !tk::exists(pb2); }, 60));
    out.take();
    auto s = expect_scan(small.string()).rows, l = expect_scan(big.string()).rows;
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(l.size(), 100u);
    std::vector<std::string> want = s;
    want.insert(want.end(), s.begin(), s.end());
    want.insert(want.end(), l.begin(), l.end());
    EXPECT_EQ(found(), want);
    // The older window's list got nothing: the scan ending later went to the newer one.
    EXPECT_TRUE(tk::get_list(a_list).empty());
}

TEST_F(QuickSearch, ClosingDuringTheWaitEndsTheScan) {
    fs::path books = dir / "Books";
    touch(books / "book.exe");
    std::string a = open_window(books.string());
    add_filter(a, "book");
    std::string b = open_window(books.string());
    add_filter(b, "book");
    captured_stdout out;
    // The two closed scans report on standard error and the surviving one notes its file on
    // standard output, so both streams are captured to tell them apart.
    testing::internal::CaptureStderr();
    std::string pa = start_scan(a);
    start_scan(b);
    tk::call({"destroy", pa});  // the progress window alone
    tk::call({"destroy", b});   // the quick-search window with its progress window
    // A new scan's window may get the closed one's name; the old scan must
    // still end at its start and leave the new window alone.
    std::string again = start_scan(a);
    // The condition is never true, so this just serves events for the whole time limit. The two
    // closed scans have no window left whose end could be waited for.
    gui::wait_until([] { return false; }, 3);
    auto err = testing::internal::GetCapturedStderr();
    // One line for each of the two closed scans. The third, started afterwards, must add none, and
    // it alone accounts for the single note and the single row below.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("Exception in folder scan"), std::string::npos) << err;
    EXPECT_EQ(lines(out.take()), std::vector<std::string>{books.string() + "/book.exe"});
    EXPECT_EQ(found(), std::vector<std::string>{"Books>" + books.string() + "/book.exe"});
    EXPECT_FALSE(tk::exists(again));
    EXPECT_TRUE(tk::exists(a));
}

// A tree of 200 folders of 20 files, one book.exe in each.
void wide_tree(const fs::path& top) {
    // 200 folders of 20 files make 4000 notes, long enough for a test to act in the middle of the
    // walk. All files lie one level down, so a folder's 20 files are met together.
    for (int d = 0; d < 200; ++d) {
        fs::path folder = top / ("d" + std::to_string(d));
        fs::create_directories(folder);
        std::ofstream(folder / "book.exe") << "x";
        for (int f = 0; f < 19; ++f) std::ofstream(folder / ("f" + std::to_string(f))) << "x";
    }
}

// Records every text the label shows; once it has shown n texts, closes the
// window, and then runs then, as soon as the interface is next idle.
std::shared_ptr<std::vector<std::string>> close_after(const std::string& label, size_t n,
                                                      const std::string& window,
                                                      std::function<void()> then = nullptr) {
    // Shared because the trace goes on adding texts after this function has returned, while the
    // caller reads the same vector.
    auto shown = std::make_shared<std::vector<std::string>>();
    // This command is given no owner window, unlike the one in on_label_text. It has to run after
    // window is destroyed, and a command owned by that window would be gone by then.
    std::string cb = tk::command([then](const auto&) {
        if (then) then();
    });
    on_label_text(label, [=](const std::string& t) {
        shown->push_back(t);
        // Tested for equality, not for "at least", so the closing is scheduled once even though
        // more texts may arrive before it happens.
        if (shown->size() != n) return;
        // The destroy waits for idle time so that the label is not torn down inside its own
        // variable's trace. Idle scripts run in the order they were added, so then finds the
        // window already closed.
        tk::call({"after", "idle", "destroy", window});
        tk::call({"after", "idle", cb});
    });
    return shown;
}

// The rows of want whose paths are among notes up to and including last.
std::vector<std::string> met_up_to(const std::vector<std::string>& rows,
                                   const std::vector<std::string>& notes, const std::string& last) {
    // After the increment, end is one past last, so last itself is included. If last is not among
    // the notes, end stays at the end of the list and all notes count.
    auto end = std::find(notes.begin(), notes.end(), last);
    if (end != notes.end()) ++end;
    std::vector<std::string> met;
    // The path is what follows the first ">" of a row: "d3>/t/d3/book.exe" gives "/t/d3/book.exe".
    // This suits trees whose folder names hold no ">", as in wide_tree. The order of rows is kept.
    for (const auto& r : rows)
        if (std::find(notes.begin(), end, r.substr(r.find('>') + 1)) != end) met.push_back(r);
    return met;
}

TEST_F(QuickSearch, ClosingDuringTheWalkKeepsTheHitsMetBefore) {
    fs::path books = dir / "Books";
    wide_tree(books);
    std::string w = open_window(books.string());
    add_filter(w, "book");
    captured_stdout out;
    std::string p = start_scan(w);
    bool empty_at_close = false;
    auto shown = close_after(children(p).at(0), 60, p, [&] { empty_at_close = found().empty(); });
    ASSERT_TRUE(gui::wait_until([&] { return !found().empty(); }, 60));
    EXPECT_TRUE(empty_at_close);  // the rows come when the walk is over
    auto notes = lines(out.take());
    auto want = expect_scan(books.string());
    EXPECT_EQ(notes, want.notes);  // the walk ran to its end, noting every file
    ASSERT_GE(shown->size(), 60u);
    EXPECT_LT(shown->size(), notes.size());  // the files after the closing were skipped
    auto met = met_up_to(want.rows, notes, shown->back());
    EXPECT_GE(met.size(), 3u);
    EXPECT_EQ(found(), met);
}

TEST_F(QuickSearch, ClosedWindowsHitsGoToTheNewestList) {
    fs::path books = dir / "Books";
    wide_tree(books);
    std::string a = open_window(books.string());
    add_filter(a, "book");
    captured_stdout out;
    std::string p = start_scan(a);
    // The window goes and a newer one opens while the walk runs.
    auto before = children(".");
    gui::answer_directory("");
    bool reopened = false;
    auto shown = close_after(children(p).at(0), 60, a, [&] {
        shelf->lightweight_search_window();
        reopened = true;
    });
    ASSERT_TRUE(gui::wait_until([&] { return reopened; }, 60));
    ASSERT_EQ(children(".").size(), before.size());
    std::string b = children(".").back();  // may well have the old window's name
    std::string lb = of_class(b, "Listbox").at(0);
    ASSERT_TRUE(gui::wait_until([&] { return tk::call({lb, "size"}) != "0"; }, 60));
    auto notes = lines(out.take());
    auto met = met_up_to(expect_scan(books.string()).rows, notes, shown->back());
    EXPECT_GE(met.size(), 3u);
    EXPECT_LT(met.size(), 200u);
    EXPECT_EQ(tk::call_list({lb, "get", "0", "end"}), met);
}

TEST_F(QuickSearch, EmptyMissingAndUnfilteredScans) {
    fs::path books = dir / "Books", gone = dir / "Gone";
    touch(books / "book.exe");
    touch(books / "x/y.txt");
    touch(books / "x/not utf-8 \xff\xfe");  // a name Linux allows, noted byte for byte
    touch(gone / "book.exe");
    std::string cancelled = open_window("");
    EXPECT_EQ(cget(children(cancelled).at(2), "-text"), "");
    add_filter(cancelled, "book");
    std::string removed = open_window(gone.string());
    add_filter(removed, "book");
    std::string unfiltered = open_window(books.string());
    fs::remove_all(gone);
    captured_stdout out;
    std::string p1 = start_scan(cancelled), p2 = start_scan(removed), p3 = start_scan(unfiltered);
    ASSERT_TRUE(
        gui::wait_until([&] { return !tk::exists(p1) && !tk::exists(p2) && !tk::exists(p3); }, 60));
    EXPECT_EQ(lines(out.take()), expect_scan(books.string()).notes);
    EXPECT_TRUE(found().empty());
}

TEST_F(QuickSearch, MissingIconStopsTheProgressWindow) {
    std::string w = open_window(dir.string());
    // Removed after the quick-search window is open, because that window needs the same icon and
    // would not open without it.
    fs::remove(dir / "assets/search_icon.ico");
    captured_stdout out;
    testing::internal::CaptureStderr();
    auto before = children(w);
    tk::call({button(w, "開始搜索"), "invoke"});
    auto after = children(w);
    ASSERT_EQ(after.size(), before.size() + 1);
    std::string p = after.back();
    EXPECT_EQ(tk::call({"wm", "title", p}), "搜索模式");
    EXPECT_EQ(tk::call({"wm", "resizable", p}), "0 0");
    // The title and the fixed size are set but no widget exists: the failure falls between these
    // steps, and the half-built window stays. The error goes to standard error because the button
    // runs its handler as a Tk callback.
    EXPECT_TRUE(children(p).empty());
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.take(), "");
    // Left open, this window would count as a running scan by its title, and TearDown would wait
    // for it until the time limit.
    tk::call({"destroy", p});
}

TEST_F(QuickSearch, MissingIconStopsTheWindow) {
    fs::remove(dir / "assets/search_icon.ico");
    auto before = children(".");
    int calls = gui::chooser_calls();
    // Called directly and not through a button, so the exception reaches the caller instead of
    // standard error.
    EXPECT_THROW(shelf->lightweight_search_window(), std::exception);
    auto after = children(".");
    ASSERT_EQ(after.size(), before.size() + 1);
    std::string w = after.back();
    EXPECT_EQ(tk::call({"wm", "title", w}), "快速搜索");
    // "1 1" is Tk's default. The icon is loaded before the window is given its fixed size and
    // before the chooser is asked.
    EXPECT_EQ(tk::call({"wm", "resizable", w}), "1 1");
    EXPECT_TRUE(children(w).empty());
    EXPECT_EQ(gui::chooser_calls(), calls);
}

TEST_F(QuickSearch, NewerWindowTakesOverTheFoundList) {
    std::string a = open_window("");
    std::string a_box = of_class(a, "Listbox").at(0);
    tk::append_list(shelf->found_list, {"old>/x/old.exe"});
    std::string b = open_window("");
    std::string b_box = of_class(b, "Listbox").at(0);
    EXPECT_EQ(cget(b_box, "-listvariable"), shelf->found_list);
    // The older list box keeps its own variable, so its row stays visible, while the bookshelf now
    // refers to the newer window's variable.
    EXPECT_NE(cget(a_box, "-listvariable"), shelf->found_list);
    EXPECT_TRUE(found().empty());
    gui::pump();
    EXPECT_EQ(tk::call_list({a_box, "get", "0", "end"}),
              std::vector<std::string>{"old>/x/old.exe"});
    // The older window's button reads the newer, still empty list.
    tk::call({button(a, "添加至設定檔"), "invoke"});
    auto boxes = gui::boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].title, "錯誤");
    EXPECT_EQ(boxes[0].message, "找不到可用的電子書。");
    // The focus goes back to the window whose button was pressed, although the list that was read
    // belongs to the other.
    EXPECT_EQ(tk::call({"focus"}).rfind(a, 0), 0u);
    EXPECT_FALSE(fs::exists(dir / "config.ini"));
}

// config.ini's book lines, in file order.
std::vector<std::string> book_lines(const fs::path& file) {
    // Opened in binary and stripped of a trailing "\r", so the lines compare equal whichever line
    // ending the file has.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("Add>", 0) == 0) out.push_back(l);
    }
    return out;
}

TEST_F(QuickSearch, AddToConfigStoresEveryRowThenReloads) {
    std::string w = open_window("");
    const std::vector<std::pair<std::string, std::string>> books{
        {"a b", "/x/a b/book.exe"},
        {"it's", "/x/it's/book.exe"},
        {"[exit 3]", "/x/[exit 3]/book.exe"},
        {"$x", "/x/$x/book.exe"},
        {"back\\slash", "/x/back\\slash/book.exe"},
        {"中文書", "/x/中文書/book.exe"},
        {"Books", "/x/Books/book.exe"},
    };
    std::vector<std::string> rows, lines_wanted, names, paths;
    for (const auto& [n, p] : books) {
        rows.push_back(n + ">" + p);
        lines_wanted.push_back("Add>{" + n + "}~{" + p + "}");
        names.push_back(n);
        paths.push_back(p);
    }
    tk::append_list(shelf->found_list, rows);
    captured_stdout out;
    tk::call({button(w, "添加至設定檔"), "invoke"});
    out.take();
    auto boxes = gui::boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].icon, "info");
    EXPECT_EQ(boxes[0].title, "資訊");
    EXPECT_EQ(boxes[0].message, "配置檔案刷新成功!");
    EXPECT_EQ(boxes[1].icon, "info");
    EXPECT_EQ(boxes[1].title, "資訊");
    EXPECT_EQ(boxes[1].message, "所有電子書已成功添加至設定檔!");
    EXPECT_EQ(book_lines(dir / "config.ini"), lines_wanted);
    EXPECT_EQ(shelf->book_name_list, names);
    EXPECT_EQ(shelf->book_executable_list, paths);
    EXPECT_EQ(tk::call({"focus"}).rfind(w, 0), 0u);
    EXPECT_EQ(found(), rows);  // the list is not emptied
    // A second press stores every row again.
    tk::call({button(w, "添加至設定檔"), "invoke"});
    auto twice = lines_wanted;
    twice.insert(twice.end(), lines_wanted.begin(), lines_wanted.end());
    EXPECT_EQ(book_lines(dir / "config.ini"), twice);
    EXPECT_EQ(shelf->book_name_list.size(), 2 * names.size());
}

TEST_F(QuickSearch, RowsThatCannotBeStoredAreToldAndTheRestGoIn) {
    std::string w = open_window("");
    const std::string kRefused = "電子書名稱和路徑不能包含 >、~、{、}、\" 或換行!";
    struct row_case {
        std::string name, path;
        const char* warning;  // nullptr: stored
    };
    const std::vector<row_case> cases{
        {"first", "/x/first/book.exe", nullptr},
        {"~tilde", "/x/~tilde/book.exe", kRefused.c_str()},
        // "g>t" splits into "g" and a path that holds ">".
        {"g", "t/book.exe", kRefused.c_str()},
        {"{br}", "/x/{br}/book.exe", kRefused.c_str()},
        // A path's double quotes are taken off, as the reader does; a name
        // keeps them.
        {"q\"", "/x/q\"/book.exe", nullptr},
        {"bad \xff\xfe", "/x/bad \xff\xfe/book.exe", "無法添加電子書 bad "},
        {"last", "/x/last/book.exe", nullptr},
    };
    std::vector<std::string> rows, lines_wanted;
    for (const auto& c : cases) {
        rows.push_back(c.name + ">" + (c.name == "g" ? "t>" : "") + c.path);
        if (!c.warning)
            lines_wanted.push_back("Add>{" + c.name + "}~{" +
                                   config_text::remove_chars(c.path, "\"") + "}");
    }
    tk::append_list(shelf->found_list, rows);
    captured_stdout out;
    testing::internal::CaptureStderr();
    tk::call({button(w, "添加至設定檔"), "invoke"});
    const std::string err = testing::internal::GetCapturedStderr();
    out.take();
    EXPECT_EQ(err, "");
    auto boxes = gui::boxes();
    std::vector<std::string> got;
    for (const auto& b : boxes) got.push_back(b.icon + " " + b.title + " " + b.message);
    ASSERT_EQ(boxes.size(), 6u) << testing::PrintToString(got);
    size_t at = 0;
    for (const auto& c : cases) {
        if (!c.warning) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boxes[at].icon, "warning");
        EXPECT_EQ(boxes[at].title, "警告");
        EXPECT_EQ(boxes[at].message.rfind(c.warning, 0), 0u) << boxes[at].message;
        ++at;
    }
    EXPECT_NE(boxes[3].message.find("UTF-8"), std::string::npos) << boxes[3].message;
    EXPECT_EQ(boxes[4].message, "配置檔案刷新成功!");
    EXPECT_EQ(boxes[5].icon, "info");
    EXPECT_EQ(boxes[5].title, "資訊");
    EXPECT_EQ(boxes[5].message, "部分電子書無法添加至設定檔!");
    EXPECT_EQ(book_lines(dir / "config.ini"), lines_wanted);
    EXPECT_EQ(shelf->book_name_list, (std::vector<std::string>{"first", "q\"", "last"}));
    EXPECT_EQ(shelf->book_executable_list[1], "/x/q/book.exe");
    EXPECT_EQ(tk::call({"focus"}).rfind(w, 0), 0u);
}

TEST_F(QuickSearch, AFolderNameThatIsNotUtf8AmongTheHits) {
    fs::path books = dir / "Books";
    for (const char* f : {"alpha/book.exe", "not utf-8 \xff\xfe/book.exe", "omega/book.exe"})
        touch(books / f);
    std::string w = open_window(books.string());
    add_filter(w, "book");
    {
        captured_stdout out;
        std::string p = start_scan(w);
        ASSERT_TRUE(gui::wait_until([&] { return !tk::exists(p); }, 10));
    }
    ASSERT_EQ(found().size(), 3u);
    captured_stdout out;
    testing::internal::CaptureStderr();
    tk::call({button(w, "添加至設定檔"), "invoke"});
    const std::string err = testing::internal::GetCapturedStderr();
    out.take();
    EXPECT_EQ(err, "");
    auto boxes = gui::boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].title, "警告");
    EXPECT_EQ(boxes[0].message.rfind("無法添加電子書 not utf-8 ", 0), 0u) << boxes[0].message;
    EXPECT_EQ(boxes[1].message, "配置檔案刷新成功!");
    EXPECT_EQ(boxes[2].message, "部分電子書無法添加至設定檔!");
    std::vector<std::string> names = shelf->book_name_list;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "omega"}));
    EXPECT_EQ(book_lines(dir / "config.ini").size(), 2u);
}

TEST_F(QuickSearch, AddToConfigGoesOnPastAFailingRow) {
    std::string w = open_window("");
    fs::create_directory(dir / "config.ini");  // cannot be read or written
    tk::append_list(shelf->found_list, {"a>/x/a/book.exe", "b>/x/b/book.exe"});
    testing::internal::CaptureStderr();
    tk::call({button(w, "添加至設定檔"), "invoke"});
    // Each row is told; the reload then fails as well, so no closing box.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    auto boxes = gui::boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message.rfind("無法添加電子書 a 至設定檔! ", 0), 0u) << boxes[0].message;
    EXPECT_EQ(boxes[1].message.rfind("無法添加電子書 b 至設定檔! ", 0), 0u) << boxes[1].message;
    EXPECT_TRUE(tk::exists(w));
    EXPECT_TRUE(fs::is_directory(dir / "config.ini"));
}

}  // namespace

namespace {

// Two scans, started together or 150 ms apart, run on and end while a box of
// the window's "添加至設定檔" is open (Tk's own box, pressed by its button
// once both scans have ended); their rows come as two blocks.
TEST_F(QuickSearch, ScansRunOnWhileARealBoxIsOpen) {
    for (int gap_ms : {0, 150}) {
        SCOPED_TRACE("gap " + std::to_string(gap_ms) + " ms");
        fs::path books = dir / ("Books" + std::to_string(gap_ms));
        touch(books / "one/book.exe");
        touch(books / "two/book.exe");
        std::string w = open_window(books.string());
        add_filter(w, "book");
        tk::append_list(shelf->found_list, {"a>/x/a/book.exe"});
        captured_stdout out;
        gui::Watchdog watchdog(60, "two scans under a real box");
        gui::RealBoxes boxes;
        boxes.ready = [&](const std::string&) { return found().size() == 5; };
        std::string scan_button = button(w, "開始搜索");
        tk::call({scan_button, "invoke"});
        if (gap_ms == 0)
            tk::call({scan_button, "invoke"});
        else
            tk::call({"after", std::to_string(gap_ms), scan_button, "invoke"});
        // Shows the boxes and returns when the last one is closed.
        tk::call({button(w, "添加至設定檔"), "invoke"});
        out.take();
        EXPECT_FALSE(boxes.overlapped());
        EXPECT_EQ(boxes.pressed(),
                  (std::vector<std::string>{"配置檔案刷新成功!", "所有電子書已成功添加至設定檔!"}));
        auto rows = expect_scan(books.string()).rows;
        std::vector<std::string> want{"a>/x/a/book.exe"};
        for (int i = 0; i < 2; ++i) want.insert(want.end(), rows.begin(), rows.end());
        EXPECT_EQ(found(), want);
        EXPECT_EQ(tk::call({"focus"}).rfind(w, 0), 0u);
        tk::call({"destroy", w});
    }
}

// The quick-search window closed while one of its boxes is open: the handler
// goes on without touching what went with the window, and moves no focus.
TEST_F(QuickSearch, ClosedWhileItsChooserIsOpenEndsQuietly) {
    gui::Watchdog watchdog(60, "the quick-search window closed under its chooser");
    std::string first = open_window("");
    tk::append_list(shelf->found_list, {"a>/x/a/book.exe"});
    const std::string list = shelf->found_list;
    gui::close_asker_under_chooser((dir / "books").string());
    const int calls = gui::chooser_calls();
    // As the main window's button runs it: whatever it lets through would
    // go to standard error.
    const std::string handler =
        tk::command([&](const auto&) { shelf->lightweight_search_window(); });
    testing::internal::CaptureStderr();
    tk::call({handler});
    gui::pump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    tk::call({"rename", handler, ""});
    EXPECT_EQ(gui::chooser_calls(), calls + 1);
    EXPECT_EQ(tk::call({"winfo", "ismapped", ".__tk_choosedir"}), "0");
    std::vector<std::string> searches;
    for (const auto& c : children("."))
        if (wclass(c) == "Toplevel") searches.push_back(c);
    EXPECT_EQ(searches, std::vector<std::string>{first});
    // The window that was never built takes no found list over.
    EXPECT_EQ(shelf->found_list, list);
    EXPECT_EQ(found(), std::vector<std::string>{"a>/x/a/book.exe"});
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(QuickSearch, ClosingTheWindowWhileItsBoxIsOpen) {
    const std::string refused = "電子書名稱和路徑不能包含";
    struct Case {
        std::vector<std::string> rows;
        size_t close_at;                 // the window is closed while this box is open
        std::vector<std::string> boxes;  // each box's text, or how it begins
        std::vector<std::string> stored;
    };
    const std::vector<Case> cases = {
        {{}, 0, {"找不到可用的電子書。"}, {}},
        {{"a>/x/a/book.exe"},
         1,
         {"配置檔案刷新成功!", "所有電子書已成功添加至設定檔!"},
         {"Add>{a}~{/x/a/book.exe}"}},
        // A refused row's warning: the rows after it still go in.
        {{"a>/x/a/book.exe", "b~>/x/b~/book.exe", "c>/x/c/book.exe"},
         0,
         {refused, "配置檔案刷新成功!", "部分電子書無法添加至設定檔!"},
         {"Add>{a}~{/x/a/book.exe}", "Add>{c}~{/x/c/book.exe}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.size());
        std::error_code ec;
        fs::remove(dir / "config.ini", ec);
        std::string w = open_window("");
        tk::append_list(shelf->found_list, c.rows);
        captured_stdout out;
        testing::internal::CaptureStderr();
        gui::Watchdog watchdog(30, "closing the quick-search window under its box");
        gui::RealBoxes boxes;
        boxes.before_press = [&](const std::string&) {
            if (boxes.pressed().size() == c.close_at) tk::call({"destroy", w});
        };
        tk::call({button(w, "添加至設定檔"), "invoke"});
        auto err = testing::internal::GetCapturedStderr();
        out.take();
        EXPECT_EQ(err, "");
        EXPECT_FALSE(tk::exists(w));
        ASSERT_EQ(boxes.pressed().size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(boxes.pressed()[i].rfind(c.boxes[i], 0), 0u) << boxes.pressed()[i];
        EXPECT_EQ(book_lines(dir / "config.ini"), c.stored);
        EXPECT_NE(tk::call({"focus"}).rfind(w, 0), 0u);
    }
}

}  // namespace
