// The open-book window against a real Tk, starting real child processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/bookshelf.hpp"
#include "gui_harness.hpp"
#include "tk/tk.hpp"

namespace {
namespace fs = std::filesystem;

// A book that records how it was started: working directory, pid, argument
// count and $0, written whole so that the test never reads half a file.
const char* kRecordingBook =
    "#!/bin/sh\n"
    "{ pwd -P; echo \"$$\"; echo \"$#\"; printf '%s\\n' \"$0\"; } > \"$PG_MARKER.tmp\""
    " && mv \"$PG_MARKER.tmp\" \"$PG_MARKER\"\n";

// The defaults are values that no started book can report, so a book that never ran fails a check
// such as argc == 0 instead of passing it by accident.
struct Started {
    std::string cwd;
    int pid = 0;
    int argc = -1;
    std::string arg0;
};

class OpenBook : public gui::Fixture {
  protected:
    void SetUp() override {
        gui::Fixture::SetUp();
        // Built after the fixture has set root_dir, so its picture paths lie here.
        shelf = std::make_unique<bookshelf>(bookshelf::no_main_t{});
        // The child inherits the environment as it stands when it is started, so the variable has
        // to be set before any press. One marker path serves the whole test, which is why
        // wait_for_start removes the file after reading it.
        marker = dir / "marker";
        setenv("PG_MARKER", marker.c_str(), 1);
    }

    // Relative names land under the test's folder and absolute ones are used as they are. Missing
    // parent folders are made first, because opening an ofstream creates none. The default mode
    // lets the owner execute the file; passing another mode gives a book that cannot be started.
    fs::path write_book(const fs::path& where, const std::string& text = kRecordingBook,
                        fs::perms mode = fs::perms::owner_all) {
        fs::path p = where.is_absolute() ? where : dir / where;
        fs::create_directories(p.parent_path());
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before anyone starts it. Linux refuses to execute a file that is still
        // open for writing.
        std::ofstream(p) << text;
        fs::permissions(p, mode);
        return p;
    }

    // Entries with the same index in the two lists describe one book. The lists are replaced in
    // place on the live shelf, so a window that is already open keeps its rows while its handlers
    // meet the new lists.
    void set_books(std::vector<std::string> names, std::vector<std::string> paths) {
        shelf->book_name_list = std::move(names);
        shelf->book_executable_list = std::move(paths);
    }

    // The one window that the latest open_book_window built.
    std::string build() {
        // The snapshot must be taken before the build, as the new window is found by comparing the
        // children of "." before and after.
        auto before = tk::call_list({"winfo", "children", "."});
        shelf->open_book_window();
        return new_window(before);
    }

    // Returns the first child of "." that is absent from the snapshot. If there is none, it
    // records a failure but does not stop the test, so the caller goes on with an empty name
    // unless it asserts on it.
    static std::string new_window(const std::vector<std::string>& before) {
        for (const auto& w : tk::call_list({"winfo", "children", "."}))
            if (std::find(before.begin(), before.end(), w) == before.end()) return w;
        ADD_FAILURE() << "no window built";
        return {};
    }

    // Looks at direct children only, so a widget nested inside another one would not be found.
    static std::vector<std::string> of_class(const std::string& top, const std::string& cls) {
        std::vector<std::string> out;
        for (const auto& w : tk::call_list({"winfo", "children", top}))
            if (tk::call({"winfo", "class", w}) == cls) out.push_back(w);
        return out;
    }
    // With no such child, at(0) throws, and the test fails there rather than reading past the end
    // of an empty vector.
    static std::string list_box(const std::string& top) { return of_class(top, "Listbox").at(0); }
    static std::string button(const std::string& top) { return of_class(top, "Button").at(0); }
    // The two messages have the same class, so the side they are packed on tells them apart: the
    // left one speaks of the selection, the right one of the number of books.
    static std::string message_on(const std::string& top, const std::string& side) {
        for (const auto& m : of_class(top, "Message")) {
            auto info = tk::call_list({"pack", "info", m});
            auto it = std::find(info.begin(), info.end(), "-side");
            // pack info answers with a flat list of option and value in turn, so the value is the
            // element after its key.
            if (it != info.end() && *(it + 1) == side) return m;
        }
        return {};
    }
    static std::string text(const std::string& w) { return tk::call({w, "cget", "-text"}); }

    static void select(const std::string& top, int row) {
        std::string lb = list_box(top);
        // "selection set" adds to whatever is already selected, so the old row is cleared first to
        // leave exactly one.
        tk::call({lb, "selection", "clear", "0", "end"});
        tk::call({lb, "selection", "set", std::to_string(row)});
        // Tk raises this event for choices made by the user, not for selections set by a script,
        // so it is sent by hand to make the window's handler run.
        tk::call({"event", "generate", lb, "<<ListboxSelect>>"});
        gui::pump();
    }

    static void press(const std::string& top) {
        // The focus is moved to the main window first. A later check that the focus is on the book
        // window then proves that the button's handler put it there.
        tk::call({"focus", "-force", "."});
        gui::pump();
        tk::call({button(top), "invoke"});
        gui::pump();
    }

    // Waits for the marker and reads its lines in the order in which the book wrote them. Because
    // the book renames a finished file into place, the marker's existence already means that its
    // content is complete. On a time-out the defaults come back along with a recorded failure.
    Started wait_for_start() {
        Started s;
        if (!gui::wait_until([&] { return fs::exists(marker); })) {
            ADD_FAILURE() << "the book did not start";
            return s;
        }
        std::ifstream in(marker);
        std::string pid, argc;
        std::getline(in, s.cwd);
        std::getline(in, pid);
        std::getline(in, argc);
        std::getline(in, s.arg0);
        s.pid = std::stoi(pid);
        s.argc = std::stoi(argc);
        // Without this, the next wait in the same test would find the old marker at once and
        // report the previous book.
        fs::remove(marker);
        return s;
    }

    // The window built, its first row chosen and opened: what the book saw.
    Started open_first() {
        std::string top = build();
        select(top, 0);
        press(top);
        return wait_for_start();
    }

    // Gives the book time to have started, then tells whether it did.
    bool started_within_a_moment() {
        // Returns early if the marker appears, so only a test that expects no start pays for the
        // full wait. The result of the wait is ignored because the file is looked up again below.
        gui::wait_until([&] { return fs::exists(marker); }, 1.0);
        return fs::exists(marker);
    }

    static std::string focus() { return tk::call({"focus"}); }

    std::unique_ptr<bookshelf> shelf;
    fs::path marker;
};

// The path "/a" is never started here; one entry is enough to get the ordinary window instead of
// the one for an empty list.
TEST_F(OpenBook, WindowLooksAsBuilt) {
    set_books({"A"}, {"/a"});
    std::string top = build();
    // A toplevel takes on its requested size only once Tk has handled its pending events, so the
    // geometry is read after this.
    gui::pump();
    EXPECT_EQ(tk::call({"wm", "title", top}), "OpenBook");
    EXPECT_EQ(tk::call({"winfo", "toplevel", top}), top);
    EXPECT_EQ(tk::call({"winfo", "parent", top}), ".");
    // Only the size is compared. The eight characters "480x320+" end where the position begins,
    // and that depends on the window manager.
    EXPECT_EQ(tk::call({"wm", "geometry", top}).substr(0, 8), "480x320+");
    EXPECT_EQ(tk::call({"wm", "resizable", top}), "0 0");
    // open_book.ico holds one 256 x 256 picture.
    EXPECT_NE(gui::window_icon(top).find("Icon (256 x 256)"), std::string::npos)
        << gui::window_icon(top);

    std::string lb = list_box(top);
    EXPECT_EQ(tk::call({lb, "cget", "-font"}), "Arial 10");
    EXPECT_EQ(tk::call({lb, "cget", "-height"}), "10");
    EXPECT_EQ(tk::call({lb, "cget", "-width"}), "20");
    EXPECT_EQ(tk::call({lb, "cget", "-selectmode"}), "browse");
    EXPECT_EQ(tk::call({lb, "cget", "-exportselection"}), "1");
    auto info = tk::call_list({"pack", "info", lb});
    // info is captured by reference, so once it is assigned the button's pack options further
    // down, the same lambda answers for the button. An option that is not listed gives an empty
    // string.
    auto opt = [&](const std::string& k) {
        auto it = std::find(info.begin(), info.end(), k);
        return it == info.end() ? std::string() : *(it + 1);
    };
    EXPECT_EQ(opt("-side"), "top");
    EXPECT_EQ(opt("-fill"), "both");
    EXPECT_EQ(opt("-expand"), "1");

    EXPECT_EQ(of_class(top, "Message").size(), 2u);
    std::string b = button(top);
    EXPECT_EQ(text(b), "開啟電子書");
    for (auto [k, v] : std::vector<std::pair<std::string, std::string>>{{"-anchor", "se"},
                                                                        {"-padx", "10"},
                                                                        {"-pady", "10"},
                                                                        {"-borderwidth", "2"},
                                                                        {"-relief", "groove"},
                                                                        {"-bg", "#85e2ff"},
                                                                        {"-fg", "black"}})
        EXPECT_EQ(tk::call({b, "cget", k}), v) << k;
    info = tk::call_list({"pack", "info", b});
    EXPECT_EQ(opt("-side"), "bottom");
    // The messages and the button keep Tk's default font.
    std::string plain = tk::call({"button", tk::child(top, "plain")});
    // Comparing with a fresh button that was given no font avoids naming a font here, since the
    // default differs between systems.
    EXPECT_EQ(tk::call({b, "cget", "-font"}), tk::call({plain, "cget", "-font"}));
    // The list of messages is read once, before the first pass, so the plain messages created in
    // the loop are not visited themselves.
    for (const auto& m : of_class(top, "Message")) {
        std::string plain_message = tk::call({"message", tk::child(top, "plain")});
        EXPECT_EQ(tk::call({m, "cget", "-font"}), tk::call({plain_message, "cget", "-font"}));
    }
}

TEST_F(OpenBook, MainWindowButtonOpensOneWindowPerPress) {
    shelf->build_main_window();
    std::string open_button;
    // The button is recognised by its label, so the test does not depend on its Tk path or on its
    // place among the other children.
    for (const auto& b : tk::call_list({"winfo", "children", shelf->main_label}))
        if (text(b) == "OpenBook") open_button = b;
    ASSERT_NE(open_button, "");
    std::vector<std::string> opened;
    for (int press = 0; press < 2; ++press) {
        // Taken anew for each press: on the second one the first window is already in the
        // snapshot, so only the newer window counts as new.
        auto before = tk::call_list({"winfo", "children", "."});
        tk::call({open_button, "invoke"});
        opened.push_back(new_window(before));
        EXPECT_EQ(tk::call({"wm", "title", opened.back()}), "OpenBook");
    }
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_TRUE(tk::exists(opened[0]));
}

// No lists are set, so the shelf still has none of the test's books. The placeholder is a real row
// in the listbox, which makes it possible to select it and to check that it is not treated as a
// book.
TEST_F(OpenBook, EmptyListShowsPlaceholderAndTheNoBooksBox) {
    std::string top = build();
    EXPECT_TRUE(shelf->no_book_in_list);
    std::string lb = list_box(top);
    EXPECT_EQ(tk::call_list({lb, "get", "0", "end"}), std::vector<std::string>{"無可用電子書"});
    EXPECT_EQ(text(message_on(top, "left")), "選擇框已關閉");
    EXPECT_EQ(text(message_on(top, "right")), "電子書數量 0");

    // Choosing the placeholder must store no name; otherwise the button would go looking for a
    // book called like the placeholder.
    select(top, 0);
    EXPECT_FALSE(shelf->book_name.has_value());
    EXPECT_EQ(text(message_on(top, "left")), "選擇框已關閉");

    press(top);
    auto boxes = gui::boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].title, "錯誤");
    EXPECT_EQ(boxes[0].message, "無可用電子書。");
    EXPECT_EQ(focus(), top);
    EXPECT_TRUE(tk::exists(top));
}

// The flag for an empty list has to be worked out again at each build: it is true after the first
// window and false after the second, although both belong to the same shelf.
TEST_F(OpenBook, FirstBookAddedToAnEmptyListOpensInANewWindow) {
    build();
    EXPECT_TRUE(shelf->no_book_in_list);
    fs::path book = write_book("books/first.sh");
    set_books({"First"}, {book.string()});
    std::string top = build();
    EXPECT_FALSE(shelf->no_book_in_list);
    EXPECT_EQ(tk::call_list({list_box(top), "get", "0", "end"}), std::vector<std::string>{"First"});
    EXPECT_EQ(text(message_on(top, "left")), "尚未選擇");
    EXPECT_EQ(text(message_on(top, "right")), "電子書數量 1");
    select(top, 0);
    EXPECT_EQ(text(message_on(top, "left")), "目前已選擇: First");
    press(top);
    EXPECT_EQ(wait_for_start().arg0, book.string());
    EXPECT_TRUE(gui::boxes().empty());
}

// Each name would be changed, split or run if it were pasted into a Tcl script: "[exit 3]" is a
// command, "$env(HOME)" a variable, and a lone brace breaks a list. The names must come back
// unchanged from the listbox, the message and the error box.
TEST_F(OpenBook, NamesShowExactlyAndRunNothing) {
    const std::vector<std::string> names = {
        "[exit 3]", "{", "}", "a {b} c", "\"quoted\"", "back\\slash", "$env(HOME)", "  blanks  ",
    };
    // No path leads to a file, so every press fails and the name also has to pass through the
    // error text.
    std::vector<std::string> paths(names.size(), "/nonexistent");
    set_books(names, paths);
    std::string top = build();
    EXPECT_EQ(tk::call_list({list_box(top), "get", "0", "end"}), names);
    EXPECT_EQ(text(message_on(top, "right")), "電子書數量 " + std::to_string(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        select(top, int(i));
        EXPECT_EQ(shelf->book_name, names[i]);
        EXPECT_EQ(text(message_on(top, "left")), "目前已選擇: " + names[i]);
        // Boxes pile up over the passes, so they are cleared before each press to make a count of
        // one mean this press.
        gui::clear_boxes();
        press(top);
        auto boxes = gui::boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message,
                  "無法開啟電子書 " + names[i] + " \n 未知錯誤: No such file or directory");
    }
    EXPECT_TRUE(tk::exists(top));
}

TEST_F(OpenBook, PathArrivesAsTheOnlyArgumentWithNoShell) {
    const std::vector<std::string> places = {
        "plain/book.sh",
        "with blanks/my book.sh",
        "odd; $(touch pwned) && `touch pwned2` | x/book;rm -rf x.sh",
        "quote\"s and 'single'/b\\ack.sh",
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place);
        fs::path book = write_book(place);
        set_books({"Book"}, {book.string()});
        Started s = open_first();
        EXPECT_EQ(s.argc, 0);
        EXPECT_EQ(s.arg0, book.string());
        EXPECT_TRUE(gui::boxes().empty());
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2"));
    EXPECT_TRUE(fs::exists(dir / "odd; $(touch pwned) && `touch pwned2` | x/book;rm -rf x.sh"));
}

TEST_F(OpenBook, RelativePathAndWorkingDirectoryAreTheLaunchersCurrentDirectory) {
    write_book("assets/books/rel.sh");
    write_book("books/rel.sh");
    for (const fs::path& cwd : {dir, dir / "assets"}) {
        SCOPED_TRACE(cwd);
        fs::current_path(cwd);
        set_books({"Rel"}, {"books/rel.sh"});
        Started s = open_first();
        EXPECT_EQ(s.cwd, fs::canonical(cwd).string());
        EXPECT_EQ(s.arg0, "books/rel.sh");
    }
    fs::current_path(dir);
}

TEST_F(OpenBook, ExitedBookIsReaped) {
    fs::path book = write_book("quick.sh");
    set_books({"Quick"}, {book.string()});
    Started s = open_first();
    ASSERT_GT(s.pid, 0);
    // An unreaped child stays in /proc as a zombie ("Z") until its parent
    // waits for it; once reaped its entry is gone.
    fs::path proc = "/proc/" + std::to_string(s.pid);
    EXPECT_TRUE(gui::wait_until([&] { return !fs::exists(proc); }, 10)) << "state: " << [&] {
        std::ifstream in(proc / "stat");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }();
}

TEST_F(OpenBook, FailedStartShowsTheSystemTextAndRefocuses) {
    // Each case makes the system refuse the start for a different cause. The last file may be
    // executed but has neither a #! line nor a program format; handing it to a shell as a fallback
    // would run it and hide the error. The files are written while the array is being filled.
    struct Case {
        const char* what;
        fs::path path;
        const char* system_text;
    } cases[] = {
        {"missing", dir / "gone.sh", "No such file or directory"},
        {"not executable",
         write_book("plain.sh", kRecordingBook, fs::perms::owner_read | fs::perms::owner_write),
         "Permission denied"},
        {"folder", dir / "assets", "Permission denied"},
        {"not a program", write_book("garbage.bin", "\x01\x02 not a program\n"),
         "Exec format error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The non-ASCII character in the name checks that UTF-8 text reaches the message and the
        // box unharmed.
        set_books({"書 " + std::string(c.what)}, {c.path.string()});
        std::string top = build();
        select(top, 0);
        gui::clear_boxes();
        press(top);
        auto boxes = gui::boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, "error");
        EXPECT_EQ(boxes[0].title, "錯誤");
        // For the first case the whole text is "無法開啟電子書 書 missing", a blank, a line break, a
        // blank, and then "未知錯誤: No such file or directory".
        EXPECT_EQ(boxes[0].message,
                  "無法開啟電子書 書 " + std::string(c.what) + " \n 未知錯誤: " + c.system_text);
        EXPECT_EQ(focus(), top);
        // The window stays usable: the selection and its message are kept.
        EXPECT_EQ(text(message_on(top, "left")), "目前已選擇: 書 " + std::string(c.what));
    }
    // plain.sh holds the recording script, so a marker here would mean that it ran despite its
    // missing execute permission.
    EXPECT_FALSE(fs::exists(marker));
}

// With rows present but none chosen, the press ends in an error on stderr: no box appears, and the
// handler does not get as far as moving the focus.
TEST_F(OpenBook, PressBeforeAnySelectionStartsNothing) {
    fs::path book = write_book("b.sh");
    set_books({"B"}, {book.string()});
    std::string top = build();
    // Capturing starts after the build, so text found in it comes from the press alone.
    testing::internal::CaptureStderr();
    press(top);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gui::boxes().empty());
    EXPECT_NE(err, "");
    EXPECT_NE(focus(), top);
    EXPECT_FALSE(started_within_a_moment());
}

// A choice is remembered as a name and not as a row. Selecting row 1 stores "Same", and looking
// that up finds index 0 first, so the first path is started.
TEST_F(OpenBook, DuplicateNamesStartTheFirstBook) {
    fs::path first = write_book("first/book.sh");
    fs::path second = write_book("second/book.sh");
    set_books({"Same", "Same"}, {first.string(), second.string()});
    std::string top = build();
    select(top, 1);
    EXPECT_EQ(text(message_on(top, "left")), "目前已選擇: Same");
    press(top);
    EXPECT_EQ(wait_for_start().arg0, first.string());
}

// The chosen name belongs to the shelf and not to a window. Building the second window empties it,
// while the first window still shows "B" on its message and in its listbox.
TEST_F(OpenBook, ANewWindowClearsTheSharedSelection) {
    fs::path a = write_book("a.sh");
    fs::path b = write_book("b.sh");
    set_books({"A", "B"}, {a.string(), b.string()});
    std::string first = build();
    select(first, 1);
    EXPECT_EQ(shelf->book_name, "B");
    std::string second = build();
    EXPECT_FALSE(shelf->book_name.has_value());
    EXPECT_EQ(text(message_on(first, "left")), "目前已選擇: B");
    EXPECT_EQ(text(message_on(second, "left")), "尚未選擇");

    // The press is expected to print an error; capturing it keeps that text out of the test's
    // output.
    testing::internal::CaptureStderr();
    press(first);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gui::boxes().empty());
    EXPECT_FALSE(started_within_a_moment());

    // The name is shared: the first window's button opens what the second chose.
    select(second, 0);
    press(first);
    EXPECT_EQ(wait_for_start().arg0, a.string());
}

// The handler uses the row number as an index into the current list, not the text of the row. With
// one book left, row 2 is out of range and gives no name, while row 0, still labelled "A", gives
// "Other".
TEST_F(OpenBook, SelectionFollowsTheListAfterAReloadToFewerBooks) {
    fs::path other = write_book("other.sh");
    set_books({"A", "B", "C"}, {"/a", "/b", "/c"});
    std::string top = build();
    set_books({"Other"}, {other.string()});
    select(top, 2);
    EXPECT_FALSE(shelf->book_name.has_value());
    EXPECT_EQ(text(message_on(top, "left")), "尚未選擇");
    // The rows and the count stay as built.
    EXPECT_EQ(tk::call({list_box(top), "size"}), "3");
    EXPECT_EQ(text(message_on(top, "right")), "電子書數量 3");

    select(top, 0);
    EXPECT_EQ(shelf->book_name, "Other");
    EXPECT_EQ(text(message_on(top, "left")), "目前已選擇: Other");
    press(top);
    EXPECT_EQ(wait_for_start().arg0, other.string());
}

// The event also arrives when nothing is selected. It must not be read as a new choice, so the
// name and the message from row 0 stay.
TEST_F(OpenBook, SelectionWithoutExactlyOneRowChangesNothing) {
    set_books({"A", "B"}, {"/a", "/b"});
    std::string top = build();
    select(top, 0);
    std::string lb = list_box(top);
    tk::call({lb, "selection", "clear", "0", "end"});
    tk::call({"event", "generate", lb, "<<ListboxSelect>>"});
    gui::pump();
    EXPECT_EQ(shelf->book_name, "A");
    EXPECT_EQ(text(message_on(top, "left")), "目前已選擇: A");
}

TEST_F(OpenBook, SuccessfulStartShowsNothingAndKeepsTheSelection) {
    fs::path book = write_book("ok.sh");
    set_books({"X", "OK"}, {"/x", book.string()});
    std::string top = build();
    select(top, 1);
    press(top);
    // The result is not needed, but waiting places the check for boxes after the book has really
    // started.
    wait_for_start();
    EXPECT_TRUE(gui::boxes().empty());
    EXPECT_TRUE(tk::exists(top));
    EXPECT_EQ(tk::call({list_box(top), "curselection"}), "1");
    EXPECT_EQ(text(message_on(top, "left")), "目前已選擇: OK");
    EXPECT_EQ(shelf->book_name, "OK");
}

TEST_F(OpenBook, APathTypedBetweenQuotesIsStoredShownAndStartedWithoutThem) {
    // As "Copy as path" gives it: the whole path between double quotes.
    fs::path book = write_book("My Reader/reader.sh");
    auto before = tk::call_list({"winfo", "children", "."});
    shelf->edit_book();
    const std::string edit = new_window(before);
    const auto texts = of_class(edit, "Text");
    ASSERT_EQ(texts.size(), 2u);
    tk::call({texts[0], "insert", "1.0", "\"Reader\""});
    tk::call({texts[1], "insert", "1.0", "\"" + book.string() + "\""});
    tk::call({of_class(edit, "Button").at(0), "invoke"});

    const std::string row = "\"Reader\">" + book.string();  // a name keeps its quotes
    const std::string rows = tk::call({of_class(edit, "Listbox").at(0), "get", "0", "end"});
    EXPECT_EQ(tk::call_list({"lrange", rows, "0", "end"}),
              (std::vector<std::string>{"無可用電子書", row}));
    std::ifstream in(config, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_NE(file.str().find("\r\nAdd>{\"Reader\"}~{" + book.string() + "}"), std::string::npos)
        << file.str();
    EXPECT_EQ(shelf->book_executable_list, std::vector<std::string>{book.string()});
    ASSERT_EQ(gui::boxes().size(), 2u);
    EXPECT_EQ(gui::boxes()[0].message, "電子書名稱 \"Reader\" 已新增到設定檔!");

    gui::clear_boxes();
    Started s = open_first();
    EXPECT_EQ(s.argc, 0);
    EXPECT_EQ(s.arg0, book.string());
    EXPECT_TRUE(gui::boxes().empty());
}

// What the window has and lacks shows the order of the build: title and size are set before the
// icon is loaded, fixed size and widgets after it. "1 1" is Tk's default for a toplevel.
TEST_F(OpenBook, MissingIconStopsTheBuildAndLeavesAnEmptyResizableWindow) {
    fs::remove(dir / "assets" / "open_book.ico");
    set_books({"A"}, {"/a"});
    // As the main window's button runs it: the failure ends the handler only.
    std::string handler = tk::command([&](const auto&) { shelf->open_book_window(); });
    auto before = tk::call_list({"winfo", "children", "."});
    testing::internal::CaptureStderr();
    tk::call({handler});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("open_book.ico"), std::string::npos) << err;
    EXPECT_TRUE(gui::boxes().empty());
    std::string top = new_window(before);
    // new_window gives an empty name when no window was made, and the Tk calls below need a real
    // one.
    ASSERT_NE(top, "");
    gui::pump();
    EXPECT_EQ(tk::call({"wm", "title", top}), "OpenBook");
    EXPECT_EQ(tk::call({"wm", "geometry", top}).substr(0, 8), "480x320+");
    EXPECT_EQ(tk::call({"wm", "resizable", top}), "1 1");
    EXPECT_EQ(tk::call({"winfo", "children", top}), "");
    EXPECT_EQ(gui::window_icon(top).find("Icon ("), std::string::npos);
    // Renaming a Tcl command to the empty string deletes it. Its lambda refers to this test
    // object, so it should not outlive the test.
    tk::call({"rename", handler, ""});
}

}  // namespace
