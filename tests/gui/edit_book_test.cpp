// The add/remove window against a real Tk and a real config.ini.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/bookshelf.hpp"
#include "as_nobody.hpp"
#include "gui_harness.hpp"
#include "tk/tk.hpp"

namespace {
namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// A window opened on an empty list holds this text at row 0, so the books added there start at row
// 1.
const std::string kNoBook = "無可用電子書";
const std::string kEmptyWarning = "電子書名稱和路徑不能留空!";
// Names and paths share one warning. The characters it lists include the delimiters of a stored
// entry: with a name like a>b or x{y} it would no longer be clear where a field ends.
const std::string kForbiddenWarning = "電子書名稱和路徑不能包含 >、~、{、}、\" 或換行!";

// Puts a carriage return before each newline, whether or not one is there already: "a\nb" becomes
// "a\r\nb", but "a\r\nb" would become "a\r\r\nb". Pass text with bare newlines.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The default text as it stands in a file.
std::string default_file() {
    return crlf(data);
}

// The entry carries no line ending, so callers add "\r\n" where they want one. That matters
// because the tests compare the file byte for byte. Example: ("B", "p2") gives Add>{B}~{p2}.
std::string book_line(const std::string& name, const std::string& path) {
    return "Add>{" + name + "}~{" + path + "}";
}

// Binary mode keeps "\r\n" as given, and opening replaces the old contents. The stream is a
// temporary, so it is flushed and closed when the statement ends and the next reader sees all the
// bytes.
void write_file(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A file that can't be opened reads as "", the same as an empty one, so tests that care about the
// difference ask fs::exists.
std::string read_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One add/remove window and its widgets, found by class in the order made.
struct Window {
    // Tk path names of the widgets. One that the constructor doesn't find stays empty.
    std::string top, listbox, name, path, label, add_btn, delete_btn;
    std::vector<std::string> children;

    // Looks at the children once, at construction. winfo children lists them in stacking order,
    // which for widgets nobody has raised or lowered is the order they were made in. So the first
    // Text is the name and the second the path, and the first Button adds and the second deletes.
    explicit Window(std::string t) : top(std::move(t)) {
        children = tk::call_list({"winfo", "children", top});
        std::vector<std::string> texts, buttons;
        for (const auto& w : children) {
            std::string cls = tk::call({"winfo", "class", w});
            if (cls == "Listbox") listbox = w;
            if (cls == "Text") texts.push_back(w);
            if (cls == "Label") label = w;
            if (cls == "Button") buttons.push_back(w);
        }
        // Assigned only when there are exactly two, since position is all that tells the pair
        // apart.
        if (texts.size() == 2) name = texts[0], path = texts[1];
        if (buttons.size() == 2) add_btn = buttons[0], delete_btn = buttons[1];
    }

    // The rows as the list box holds them, one by one.
    Rows rows() const {
        // Reads row by row rather than as one Tcl list, so a row with spaces or braces comes back
        // as it stands.
        Rows out;
        int n = std::stoi(tk::call({listbox, "size"}));
        for (int i = 0; i < n; ++i) out.push_back(tk::call({listbox, "get", std::to_string(i)}));
        // cget gives the name of the linked variable, and get_list reads its value. Every call of
        // rows() thus also checks that the widget and its variable agree.
        EXPECT_EQ(out, tk::get_list(tk::call({listbox, "cget", "-listvariable"})));
        return out;
    }
    // Replaces what the fields hold. Without the deletes, a second call would append to the text
    // of the first.
    void type(const std::string& name_text, const std::string& path_text) const {
        tk::call({name, "delete", "1.0", "end"});
        tk::call({name, "insert", "end", name_text});
        tk::call({path, "delete", "1.0", "end"});
        tk::call({path, "insert", "end", path_text});
    }
    // A Text widget keeps a newline of its own at the end. "end-1c" leaves it out, so an empty
    // field reads "" and not "\n".
    std::string text(const std::string& w) const { return tk::call({w, "get", "1.0", "end-1c"}); }
    // "selection set" adds to what is already selected, so the old selection is cleared first to
    // leave just this row.
    void select(int row) const {
        tk::call({listbox, "selection", "clear", "0", "end"});
        tk::call({listbox, "selection", "set", std::to_string(row)});
    }
    // Row indices as strings, such as {"1"}, or an empty list when nothing is selected.
    std::vector<std::string> selection() const { return tk::call_list({listbox, "curselection"}); }
    // invoke runs the button's command before it returns, so a test can check the outcome on the
    // next line.
    void add() const { tk::call({add_btn, "invoke"}); }
    void remove() const { tk::call({delete_btn, "invoke"}); }
};

class EditBook : public gui::Fixture {
  protected:
    // Made after the fixture has set root_dir, which the picture paths use.
    std::optional<bookshelf> shelf;
    // The optional delays construction to this point. A plain member would be built together with
    // the fixture object, before the base SetUp has run.
    void SetUp() override {
        gui::Fixture::SetUp();
        shelf.emplace(bookshelf::no_main_t{});
    }

    // Opens one more add/remove window and gives its widgets.
    Window open() {
        // The new window is found by comparing the children of "." before and after the call.
        // Windows opened earlier are in the first list, so a second open() gives the second
        // window.
        auto before = tk::call_list({"winfo", "children", "."});
        shelf->edit_book();
        gui::pump();
        for (const auto& w : tk::call_list({"winfo", "children", "."}))
            if (std::find(before.begin(), before.end(), w) == before.end()) return Window(w);
        // ADD_FAILURE records the failure but doesn't stop the test, so a Window still has to be
        // returned.
        ADD_FAILURE() << "no window opened";
        return Window("");
    }
    // config.ini as given, loaded into the book list.
    void books(const std::string& file_text) {
        // The file must be complete before load_config reads it.
        write_file(config, file_text);
        shelf->load_config();
    }
    // The two lists run in parallel: the same index in both is one book. Tests that delete check
    // both, because an entry dropped from one list alone would pair later names with the wrong
    // paths.
    Rows names() const { return shelf->book_name_list; }
    Rows paths() const { return shelf->book_executable_list; }
    // Joins title and text so that one comparison covers both. An index past the last box gives
    // "(no box)", which shows up as a plain mismatch instead of an access out of range.
    std::string message(size_t i) const {
        auto b = gui::boxes();
        return i < b.size() ? b[i].title + " / " + b[i].message : "(no box)";
    }
};

// "pack info" gives a flat list of options and values, such as -anchor nw -padx 10, hence the
// steps of two. An option that isn't listed gives "".
std::string pack_option(const std::string& w, const std::string& option) {
    auto info = tk::call_list({"pack", "info", w});
    for (size_t i = 0; i + 1 < info.size(); i += 2)
        if (info[i] == option) return info[i + 1];
    return "";
}

// The packer hands out space in packing order and squeezes or hides whatever comes last when room
// runs out. The buttons are packed last, so they would suffer first. Height equal to reqheight
// means not squeezed, and y plus height within the window means not cut off.
TEST_F(EditBook, BothButtonsShowWholeInsideTheWindow) {
    Window w = open();
    gui::pump();
    const int height = std::stoi(tk::call({"winfo", "height", w.top}));
    for (const auto& b : {w.add_btn, w.delete_btn}) {
        EXPECT_EQ(tk::call({"winfo", "ismapped", b}), "1") << b;
        EXPECT_EQ(tk::call({"winfo", "height", b}), tk::call({"winfo", "reqheight", b})) << b;
        EXPECT_LE(
            std::stoi(tk::call({"winfo", "y", b})) + std::stoi(tk::call({"winfo", "height", b})),
            height)
            << b;
    }
    // Grown no more than it needs.
    EXPECT_EQ(std::max(500, std::stoi(tk::call({"winfo", "reqheight", w.top}))), height);
}

TEST_F(EditBook, OpensWithItsWidgetsInOrder) {
    Window w = open();
    EXPECT_EQ(tk::call({"wm", "title", w.top}), "新增電子書");
    // 700x500, or taller where the fonts need it (see below).
    const std::string geometry = tk::call({"wm", "geometry", w.top});
    // The geometry reads like 700x560+10+20. The first four characters fix the width, and stoi on
    // the rest stops at the plus sign and gives 560.
    EXPECT_EQ(geometry.substr(0, 4), "700x");
    EXPECT_GE(std::stoi(geometry.substr(4)), 500);
    EXPECT_EQ(tk::call({"wm", "resizable", w.top}), "0 0");
    EXPECT_EQ(tk::call({"winfo", "parent", w.top}), ".");

    // Must hold before going on, because the captions below are read by index.
    ASSERT_EQ(w.children.size(), 9u);
    Rows classes;
    for (const auto& c : w.children) classes.push_back(tk::call({"winfo", "class", c}));
    EXPECT_EQ(classes, (Rows{"Message", "Listbox", "Message", "Text", "Message", "Text", "Label",
                             "Button", "Button"}));
    // pack lists its slaves in packing order, so this shows that every child is packed, in the
    // order it was made.
    EXPECT_EQ(tk::call_list({"pack", "slaves", w.top}), w.children);

    const Rows captions = {"可用電子書列表:", "電子書名稱", "執行檔路徑"};
    // The captions are children 0, 2 and 4, so i / 2 gives caption 0, 1 and 2.
    for (size_t i : {0u, 2u, 4u}) {
        const auto& m = w.children[i];
        EXPECT_EQ(tk::call({m, "cget", "-text"}), captions[i / 2]);
        EXPECT_EQ(tk::call({m, "cget", "-width"}), "100");
        EXPECT_EQ(tk::call({m, "cget", "-font"}), "Arial 10");
        EXPECT_EQ(pack_option(m, "-side"), "top");
    }
    EXPECT_EQ(pack_option(w.children[0], "-anchor"), "nw");
    EXPECT_EQ(pack_option(w.children[0], "-padx"), "10");
    EXPECT_EQ(pack_option(w.children[0], "-pady"), "10");

    EXPECT_EQ(tk::call({w.listbox, "cget", "-font"}), "Arial 10");
    EXPECT_EQ(tk::call({w.listbox, "cget", "-height"}), "27");
    EXPECT_EQ(tk::call({w.listbox, "cget", "-width"}), "50");
    // Looks for a part of the variable's name, so text before or after it doesn't matter.
    EXPECT_NE(tk::call({w.listbox, "cget", "-listvariable"}).find("exists_books"),
              std::string::npos);
    // Packed to the left after the first caption, the list box takes the left side of the space
    // below it. The widgets packed to the top afterwards stack up on its right.
    EXPECT_EQ(pack_option(w.listbox, "-side"), "left");
    EXPECT_EQ(pack_option(w.listbox, "-anchor"), "w");
    EXPECT_EQ(pack_option(w.listbox, "-padx"), "10");
    EXPECT_EQ(pack_option(w.listbox, "-pady"), "10");

    for (const auto& t : {w.name, w.path}) {
        EXPECT_EQ(tk::call({t, "cget", "-height"}), "5");
        EXPECT_EQ(tk::call({t, "cget", "-width"}), "40");
        EXPECT_EQ(pack_option(t, "-side"), "top");
        EXPECT_EQ(pack_option(t, "-padx"), "0");
    }

    const std::string eight(8, ' ');
    EXPECT_EQ(tk::call({w.label, "cget", "-text"}),
              "\n" + eight + "電子書路徑不能出現特殊字符\n" + eight +
                  "(如 \"'\", '\"', \"\\\", \"*\", \"%\", \"~\")\n" + eight +
                  "如果路徑包含特殊字符可能\n" + eight + "在啟動電子書時失敗\n" + eight);
    EXPECT_EQ(tk::call({w.label, "cget", "-font"}), "Arial 10");
    EXPECT_EQ(pack_option(w.label, "-padx"), "10");

    // What differs between the two buttons; the loop checks the shared settings directly. padx
    // here is the padding inside the button, read with cget, while the pack option of the same
    // name is the gap outside it and is 10 for both.
    struct Expect {
        std::string button, text, padx, bg, fg;
    };
    for (const auto& e : {Expect{w.add_btn, "立即新增!", "100", "#85e2ff", "black"},
                          Expect{w.delete_btn, "刪除電子書", "98", "#eb3434", "white"}}) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(tk::call({e.button, "cget", "-text"}), e.text);
        EXPECT_EQ(tk::call({e.button, "cget", "-padx"}), e.padx);
        EXPECT_EQ(tk::call({e.button, "cget", "-pady"}), "10");
        EXPECT_EQ(tk::call({e.button, "cget", "-borderwidth"}), "2");
        EXPECT_EQ(tk::call({e.button, "cget", "-relief"}), "groove");
        EXPECT_EQ(tk::call({e.button, "cget", "-bg"}), e.bg);
        EXPECT_EQ(tk::call({e.button, "cget", "-fg"}), e.fg);
        EXPECT_EQ(pack_option(e.button, "-padx"), "10");
        EXPECT_EQ(pack_option(e.button, "-pady"), "10");
    }
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(EditBook, OpensOnEmptyListWithThePlaceholderRow) {
    books(default_file());
    Window w = open();
    EXPECT_EQ(w.rows(), Rows{kNoBook});
    EXPECT_TRUE(shelf->no_book_in_list);
}

TEST_F(EditBook, OpensWithOneRowPerBookInListOrder) {
    // The same book stands in the file twice and must give two rows. The last entry has no line
    // ending and must still load.
    books(default_file() + book_line("My Reader", "C:\\My Books\\r.exe") + "\r\n" +
          book_line("B", "p2") + "\r\n" + book_line("My Reader", "C:\\My Books\\r.exe"));
    // The flag is tried with both values. A single value couldn't tell "left alone" from "set to
    // that value".
    shelf->no_book_in_list = true;  // left as it was when there are books
    Window w = open();
    EXPECT_EQ(w.rows(),
              (Rows{"My Reader>C:\\My Books\\r.exe", "B>p2", "My Reader>C:\\My Books\\r.exe"}));
    EXPECT_TRUE(shelf->no_book_in_list);
    shelf->no_book_in_list = false;
    open();
    EXPECT_FALSE(shelf->no_book_in_list);
}

// The texts hold what Tcl treats specially: brackets run a command, a dollar sign substitutes, and
// braces, quotes and backslashes affect how a list is split. If one of them were evaluated, its
// exit would end the test process.
TEST_F(EditBook, RowsThatLookLikeScriptStayWholeAndRunNothing) {
    write_file(config, default_file());
    const Rows listed = {"[exit 3]", "a {b} c", "\"q\" {", "back\\slash", "$env(HOME)", "}"};
    const Rows listed_paths = {"[exit 4]", "C:\\My Books\\a b.exe", "}", "\\\\srv\\x y", "[",
                               "{ }"};
    // Set directly in the lists, since the add button refuses braces. The file holds none of these
    // books.
    shelf->book_name_list = listed;
    shelf->book_executable_list = listed_paths;
    Window w = open();
    Rows expected;
    for (size_t i = 0; i < listed.size(); ++i)
        expected.push_back(listed[i] + ">" + listed_paths[i]);
    EXPECT_EQ(w.rows(), expected);

    // Brackets, the dollar sign and spaces are accepted by the add, so this text goes through the
    // file and back.
    w.type("[exit 5] $x \"", "C:\\Program Files\\[exit 6]\\a b.exe");
    w.add();
    expected.push_back("[exit 5] $x \">C:\\Program Files\\[exit 6]\\a b.exe");
    EXPECT_EQ(w.rows(), expected);

    // Row 1 is "a {b} c". The reload after the add has already dropped that book from the list, so
    // the delete takes away just the row: seven rows become six, while the list keeps its one
    // book.
    w.select(1);
    w.remove();
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(w.rows(), expected);
    EXPECT_EQ(names(), Rows{"[exit 5] $x \""});  // the reload read the file back
}

TEST_F(EditBook, AddShowsBothBoxesAndAppendsTheRow) {
    // The list is empty too, so the window starts with the placeholder and the new row lands at
    // index 1.
    Window w = open();  // no config.ini yet
    w.type("Reader", "C:\\Books\\reader.exe");
    w.add();
    // One box for the written entry and one for the reload that follows it.
    ASSERT_EQ(gui::boxes().size(), 2u);
    EXPECT_EQ(message(0), "資訊 / 電子書名稱 Reader 已新增到設定檔!");
    EXPECT_EQ(gui::boxes()[0].icon, "info");
    EXPECT_EQ(message(1), "資訊 / 配置檔案刷新成功!");
    EXPECT_EQ(w.rows(), (Rows{kNoBook, "Reader>C:\\Books\\reader.exe"}));
    EXPECT_EQ(w.text(w.name), "Reader");
    EXPECT_EQ(w.text(w.path), "C:\\Books\\reader.exe");
    // The add writes a line break before its entry and none after it. A second add therefore gives
    // the same bytes followed by "\r\n" and the entry again.
    const std::string once = default_file() + "\r\n" + book_line("Reader", "C:\\Books\\reader.exe");
    EXPECT_EQ(read_file(config), once);
    EXPECT_EQ(names(), Rows{"Reader"});

    // The texts stay, so a second press adds the same book again.
    w.add();
    EXPECT_EQ(w.rows(),
              (Rows{kNoBook, "Reader>C:\\Books\\reader.exe", "Reader>C:\\Books\\reader.exe"}));
    EXPECT_EQ(read_file(config), once + "\r\n" + book_line("Reader", "C:\\Books\\reader.exe"));
    EXPECT_EQ(names(), (Rows{"Reader", "Reader"}));
}

TEST_F(EditBook, AddedRowShowsTheBookAsStoredAndDeletesIt) {
    books(default_file());
    Window w = open();
    // Double quotes in a name are kept.
    w.type("My \"Reader\"", "C:\\My Books\\r.exe");
    w.add();
    const std::string row = "My \"Reader\">C:\\My Books\\r.exe";
    EXPECT_EQ(w.rows(), (Rows{kNoBook, row}));
    EXPECT_EQ(names(), Rows{"My \"Reader\""});
    EXPECT_EQ(paths(), Rows{"C:\\My Books\\r.exe"});

    w.select(1);
    w.remove();
    EXPECT_EQ(w.rows(), Rows{kNoBook});
    EXPECT_TRUE(names().empty());
    // The entry goes, but the line break that the add wrote in front of it stays.
    EXPECT_EQ(read_file(config), default_file() + "\r\n");
}

// Only a text of length zero counts as an empty name; a blank isn't trimmed away.
TEST_F(EditBook, NameOfOneBlankIsStored) {
    books(default_file());
    Window w = open();
    w.type(" ", "p");
    w.add();
    EXPECT_EQ(w.rows(), (Rows{kNoBook, " >p"}));
    EXPECT_EQ(read_file(config), default_file() + "\r\n" + book_line(" ", "p"));
}

TEST_F(EditBook, RefusedTextsAddNoRowAndLeaveTheFile) {
    struct Case {
        std::string name, path, warning;
    };
    // Each of >, ~, braces and a newline is tried in the name and in the path. With both fields
    // empty there is still a single box.
    const std::vector<Case> cases = {
        {"", "p", kEmptyWarning},
        {"n", "", kEmptyWarning},
        {"", "", kEmptyWarning},
        {"a>b", "p", kForbiddenWarning},
        {"n", "p>q", kForbiddenWarning},
        {"a~b", "p", kForbiddenWarning},
        {"n", "C:\\PROGRA~1\\x.exe", kForbiddenWarning},
        {"two\nlines", "p", kForbiddenWarning},
        {"n", "p\nq", kForbiddenWarning},
        {"x{y}\"z", "p", kForbiddenWarning},
        {"n", "C:\\{tools}\\book.exe", kForbiddenWarning},
        // A path of nothing but double quotes is empty once they are off.
        {"n", "\"\"", kEmptyWarning},
    };
    const std::string file = default_file() + "\r\n" + book_line("A", "p1");
    books(file);
    Window w = open();
    // The cases share one window and one file, so anything a refused text left behind would show
    // up in a later case. The boxes pile up as well, hence the clearing on each round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.path);
        gui::clear_boxes();
        w.type(c.name, c.path);
        w.add();
        ASSERT_EQ(gui::boxes().size(), 1u);
        EXPECT_EQ(gui::boxes()[0].icon, "warning");
        EXPECT_EQ(message(0), "警告 / " + c.warning);
        EXPECT_EQ(w.rows(), Rows{"A>p1"});
        EXPECT_EQ(read_file(config), file);
        EXPECT_EQ(names(), Rows{"A"});
        EXPECT_EQ(w.text(w.name), c.name);
        EXPECT_EQ(w.text(w.path), c.path);
    }
}

// The texts are checked before the file is touched, so a refused add doesn't create config.ini.
TEST_F(EditBook, EmptyTextCreatesNoFile) {
    Window w = open();
    w.type("", "p");
    w.add();
    EXPECT_EQ(message(0), "警告 / " + kEmptyWarning);
    EXPECT_FALSE(fs::exists(config));
    EXPECT_EQ(w.rows(), Rows{kNoBook});
}

// Two books are named A, with paths p1 and p3. Deleting row 2 has to match name and path together;
// a match on the name alone would take out p1.
TEST_F(EditBook, DeletingTheThirdOfANameTwiceKeepsThePairs) {
    const std::string head =
        default_file() + book_line("A", "p1") + "\r\n" + book_line("B", "p2") + "\r\n";
    books(head + book_line("A", "p3"));
    Window w = open();
    w.select(2);
    w.remove();
    EXPECT_EQ(names(), (Rows{"A", "B"}));
    EXPECT_EQ(paths(), (Rows{"p1", "p2"}));
    EXPECT_EQ(w.rows(), (Rows{"A>p1", "B>p2"}));
    EXPECT_EQ(read_file(config), head);
    // The deleted row was the last one, so no row moves up to take over the selection. A delete
    // that works shows no box either.
    EXPECT_TRUE(w.selection().empty());
    EXPECT_TRUE(gui::boxes().empty());
}

// Window and list may end in different orders. The window drops row 2 and keeps A, B, while the
// list drops its first matching pair, at position 0, and keeps B, A. In the file both lines of
// that book go.
TEST_F(EditBook, TheSameBookTwiceLeavesOneEntryAndNoLine) {
    books(default_file() + book_line("A", "p1") + "\r\n" + book_line("B", "p2") + "\r\n" +
          book_line("A", "p1") + "\r\n");
    Window w = open();
    w.select(2);
    w.remove();
    EXPECT_EQ(names(), (Rows{"B", "A"}));
    EXPECT_EQ(paths(), (Rows{"p2", "p1"}));
    EXPECT_EQ(w.rows(), (Rows{"A>p1", "B>p2"}));
    EXPECT_EQ(read_file(config), default_file() + book_line("B", "p2") + "\r\n");
}

TEST_F(EditBook, DeletingTheMiddleRowMovesTheSelection) {
    books(default_file() + book_line("A", "p1") + "\r\n" + book_line("B", "p2") + "\r\n" +
          book_line("C", "p3") + "\r\n");
    Window w = open();
    w.select(1);
    w.remove();
    EXPECT_EQ(w.rows(), (Rows{"A>p1", "C>p3"}));
    // C moved up from row 2 to row 1 and is now selected, so pressing the button again deletes it.
    EXPECT_EQ(w.selection(), Rows{"1"});
    w.remove();  // the row that moved up goes too
    EXPECT_EQ(w.rows(), Rows{"A>p1"});
    EXPECT_TRUE(w.selection().empty());
    EXPECT_EQ(names(), Rows{"A"});

    const std::string left = read_file(config);
    EXPECT_EQ(left, default_file() + book_line("A", "p1") + "\r\n");
    w.remove();  // nothing selected
    EXPECT_EQ(w.rows(), Rows{"A>p1"});
    EXPECT_EQ(read_file(config), left);

    w.select(0);
    w.remove();
    EXPECT_TRUE(w.rows().empty());  // no placeholder in a window opened with books
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(gui::boxes().empty());
}

// Because of the placeholder, a book's row is one more than its position in the list: X is row 1
// but entry 0.
TEST_F(EditBook, PlaceholderStaysOnTopAndStandsForNoBook) {
    books(default_file());
    Window w = open();
    w.type("X", "x.exe");
    w.add();
    w.type("Y", "y.exe");
    w.add();
    EXPECT_EQ(w.rows(), (Rows{kNoBook, "X>x.exe", "Y>y.exe"}));
    const std::string two = read_file(config);

    // The placeholder isn't a book, so deleting it changes neither the rows nor the file.
    w.select(0);
    w.remove();
    EXPECT_EQ(w.rows(), (Rows{kNoBook, "X>x.exe", "Y>y.exe"}));
    EXPECT_EQ(read_file(config), two);

    w.select(1);
    w.remove();
    EXPECT_EQ(w.rows(), (Rows{kNoBook, "Y>y.exe"}));
    EXPECT_EQ(names(), Rows{"Y"});
    EXPECT_EQ(read_file(config), default_file() + "\r\n" + book_line("Y", "y.exe"));
}

// Each window has rows of its own, and a delete in one doesn't update the other. A row number
// therefore can't serve as a position in the list; the book has to be found by what the row shows.
TEST_F(EditBook, SecondWindowDeletesTheBookItsRowShows) {
    // Each piece includes its line ending, so the expected file is just the pieces that are left,
    // joined together.
    const std::string a = book_line("A", "p1") + "\r\n", b = book_line("B", "p2") + "\r\n",
                      c = book_line("C", "p3") + "\r\n";
    books(default_file() + a + b + c);
    Window one = open(), two = open();
    one.select(0);
    one.remove();
    EXPECT_EQ(names(), (Rows{"B", "C"}));
    EXPECT_EQ(two.rows(), (Rows{"A>p1", "B>p2", "C>p3"}));  // out of step now

    two.select(1);  // B, which now stands at position 0 of the list
    two.remove();
    EXPECT_EQ(names(), Rows{"C"});
    EXPECT_EQ(paths(), Rows{"p3"});
    EXPECT_EQ(two.rows(), (Rows{"A>p1", "C>p3"}));
    EXPECT_EQ(one.rows(), (Rows{"B>p2", "C>p3"}));
    EXPECT_EQ(read_file(config), default_file() + c);

    two.select(0);  // A is gone already: only the row goes
    two.remove();
    EXPECT_EQ(names(), Rows{"C"});
    EXPECT_EQ(two.rows(), Rows{"C>p3"});
    EXPECT_EQ(read_file(config), default_file() + c);
}

TEST_F(EditBook, UnreadableConfigKeepsTheWrittenLineAndTheUntouchedFile) {
    books(default_file() + book_line("A", "p1") + "\r\n");
    Window w = open();
    // The last line starts with Add but isn't an entry. Appending to the file still works, while
    // reading it back fails.
    const std::string broken = default_file() + book_line("A", "p1") + "\r\nAddress here\r\n";
    write_file(config, broken);  // a hand edit

    w.type("X", "px");
    testing::internal::CaptureStderr();
    w.add();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(read_file(config), broken + "\r\n" + book_line("X", "px"));
    // The entry was written but the reload failed, so the row isn't added, the list keeps its old
    // contents and the box about a successful reload is missing.
    EXPECT_EQ(w.rows(), Rows{"A>p1"});
    EXPECT_EQ(names(), Rows{"A"});
    ASSERT_EQ(gui::boxes().size(), 1u);
    EXPECT_EQ(message(0), "資訊 / 電子書名稱 X 已新增到設定檔!");

    const std::string after_add = read_file(config);
    w.select(0);
    testing::internal::CaptureStderr();
    w.remove();
    err = testing::internal::GetCapturedStderr();
    // rfind with position 0 tests for a prefix, so the rest of the message is left open.
    EXPECT_EQ(err.rfind("delete_book: 設定檔第 ", 0), 0u) << err;
    // The delete failed and says so: the book keeps its row and its place.
    EXPECT_EQ(names(), Rows{"A"});
    EXPECT_EQ(w.rows(), Rows{"A>p1"});
    // The first box is still the one from the add.
    ASSERT_EQ(gui::boxes().size(), 2u);
    EXPECT_EQ(gui::boxes()[1].icon, "error");
    EXPECT_EQ(message(1).rfind("錯誤 / 刪除電子書失敗! 設定檔第 ", 0), 0u) << message(1);
    EXPECT_EQ(read_file(config), after_add);
    EXPECT_TRUE(tk::exists(w.top));
}

TEST_F(EditBook, ReadOnlyConfigFailsTheAddAndTheDeleteInABoxAndKeepsTheRow) {
    // Root writes any file: the test runs again as a user who may not.
    if (::geteuid() == 0) {
        EXPECT_EQ(test_support::rerun_as_nobody(), 0);
        return;
    }
    const std::string file = default_file() + book_line("A", "p1") + "\r\n";
    books(file);
    // The file can still be read, so the window opens as usual and it is the writing that fails.
    // This has to come after books(), which writes the file.
    ASSERT_EQ(::chmod(config.c_str(), 0444), 0);
    Window w = open();

    w.type("X", "px");
    testing::internal::CaptureStderr();
    w.add();
    std::string err = testing::internal::GetCapturedStderr();
    // The part that the line on stderr and the text in the box have in common, for both the add
    // and the delete.
    const std::string denied = "無法寫入設定檔 " + config + ": Permission denied";
    EXPECT_EQ(err, "add_book_to_config: " + denied + "\n");
    ASSERT_EQ(gui::boxes().size(), 1u);
    EXPECT_EQ(gui::boxes()[0].icon, "error");
    EXPECT_EQ(message(0), "錯誤 / 新增電子書失敗! " + denied);
    // Once the box is gone, the add/remove window has the keyboard focus.
    EXPECT_EQ(tk::call({"focus"}), w.top);
    EXPECT_EQ(w.rows(), Rows{"A>p1"});

    gui::clear_boxes();
    w.select(0);
    testing::internal::CaptureStderr();
    w.remove();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "delete_book: " + denied + "\n");
    ASSERT_EQ(gui::boxes().size(), 1u);
    EXPECT_EQ(gui::boxes()[0].icon, "error");
    EXPECT_EQ(message(0), "錯誤 / 刪除電子書失敗! " + denied);
    EXPECT_EQ(w.rows(), Rows{"A>p1"});
    // The selection stays as well, so the delete can be tried again without choosing the row anew.
    EXPECT_EQ(w.selection(), std::vector<std::string>{"0"});
    EXPECT_EQ(names(), Rows{"A"});
    EXPECT_EQ(paths(), Rows{"p1"});
    EXPECT_EQ(read_file(config), file);
}

TEST_F(EditBook, ConfigRemovedWhileTheWindowIsOpen) {
    books(default_file() + book_line("A", "p1") + "\r\n" + book_line("B", "p2") + "\r\n");
    Window w = open();
    fs::remove(config);

    w.type("X", "px");
    w.add();  // starts a new file, whose only book is X
    const std::string fresh = default_file() + "\r\n" + book_line("X", "px");
    EXPECT_EQ(read_file(config), fresh);
    EXPECT_EQ(names(), Rows{"X"});
    // The reload replaces the list, but the window just gains a row, so A and B stay visible
    // although they are no longer in the list.
    EXPECT_EQ(w.rows(), (Rows{"A>p1", "B>p2", "X>px"}));

    w.select(0);  // A is neither in the list nor in the file any more
    w.remove();
    EXPECT_EQ(names(), Rows{"X"});
    EXPECT_EQ(w.rows(), (Rows{"B>p2", "X>px"}));
    EXPECT_EQ(read_file(config), fresh);

    fs::remove(config);
    // B is back in the list but there is no file. Unlike A above, the book is found, so the delete
    // goes on to the file, fails to open it and must leave list and row alone. B is row 0 now that
    // A's row is gone.
    shelf->book_name_list = {"B"};
    shelf->book_executable_list = {"p2"};
    w.select(0);
    testing::internal::CaptureStderr();
    w.remove();
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(names(), Rows{"B"});
    EXPECT_EQ(w.rows(), (Rows{"B>p2", "X>px"}));
    EXPECT_EQ(w.selection(), std::vector<std::string>{"0"});
    // A missing file is created by an add but not by a delete.
    EXPECT_FALSE(fs::exists(config));
    ASSERT_EQ(gui::boxes().size(), 3u);  // the add's two, then the failed delete's
    EXPECT_EQ(message(2).rfind("錯誤 / 刪除電子書失敗! 無法開啟設定檔 ", 0), 0u) << message(2);
}

TEST_F(EditBook, MissingIconLeavesTheWindowEmpty) {
    // Leaving out the first letter matches the file name with either a capital or a small b.
    for (const auto& e : fs::directory_iterator(dir / "assets"))
        if (e.path().filename().string().find("ookshelf") != std::string::npos)
            fs::remove(e.path());
    auto before = tk::call_list({"winfo", "children", "."});
    EXPECT_THROW(shelf->edit_book(), tk::Error);
    auto after = tk::call_list({"winfo", "children", "."});
    // Checked before back(), so that the last child is the window this call made.
    ASSERT_EQ(after.size(), before.size() + 1);
    const std::string top = after.back();
    EXPECT_EQ(tk::call({"wm", "title", top}), "新增電子書");
    EXPECT_TRUE(tk::call_list({"winfo", "children", top}).empty());
    // Tk lets a new toplevel be resized both ways. The error came after the title was set but
    // before the size was locked and any widget was made.
    EXPECT_EQ(tk::call({"wm", "resizable", top}), "1 1");
}

}  // namespace

TEST_F(EditBook, EveryPressOfTheMainButtonOpensAWindowOfItsOwn) {
    books(default_file() + book_line("A", "p1") + "\r\n");
    shelf->build_main_window();
    std::string button;
    // The button is found by class and caption, the caption being the same text as the title of
    // the window it opens.
    for (const auto& w : tk::call_list({"winfo", "children", shelf->main_label}))
        if (tk::call({"winfo", "class", w}) == "Button" &&
            tk::call({w, "cget", "-text"}) == "新增電子書")
            button = w;
    ASSERT_FALSE(button.empty());
    // Filters by class and title, because the children of "." also include the widgets of the main
    // window.
    auto windows = [] {
        std::vector<std::string> out;
        for (const auto& w : tk::call_list({"winfo", "children", "."}))
            if (tk::call({"winfo", "class", w}) == "Toplevel" &&
                tk::call({"wm", "title", w}) == "新增電子書")
                out.push_back(w);
        return out;
    };
    tk::call({button, "invoke"});
    tk::call({button, "invoke"});
    auto opened = windows();
    ASSERT_EQ(opened.size(), 2u);
    // Both windows must show the book, not just the first one opened.
    for (const auto& top : opened) EXPECT_EQ(Window(top).rows(), Rows{"A>p1"});
}
