// The operations on config.ini as the windows use them: boxes, focus, notes
// and the file on disk, with a real Tk.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "app/bookshelf.hpp"
#include "app/config_text.hpp"
#include "file_size_limit.hpp"
#include "gui_harness.hpp"

namespace {
namespace fs = std::filesystem;

// Not a static: data lives in another file and may not be built yet.
std::string default_bytes() {
    return config_text::to_crlf(data);
}

// Boxes and forced focus recorded in one list, in the order they happened.
const char* kRecordFocus = R"tcl(
set ::cfgtest_events {}
rename ::tk_messageBox ::cfgtest_box
proc ::tk_messageBox {args} {
    lappend ::cfgtest_events [list box [dict get $args -icon] [dict get $args -title] [dict get $args -message]]
    ::cfgtest_box {*}$args
}
rename ::focus ::cfgtest_focus
proc ::focus {args} {
    lappend ::cfgtest_events [list focus {*}$args]
    ::cfgtest_focus {*}$args
}
)tcl";
// Each wrapper has to be deleted before the real command gets its name back, because Tcl's rename
// refuses a target name that already exists. Run in the other order, it would stop at the first
// line and leave the recorders in place.
const char* kRestore = R"tcl(
rename ::tk_messageBox {}
rename ::cfgtest_box ::tk_messageBox
rename ::focus {}
rename ::cfgtest_focus ::focus
)tcl";

// Fixture for tests that call the bookshelf operations directly. It gives them a toplevel with a
// name and a path text widget, and a Tcl list, ::cfgtest_events, that records message boxes and
// focus calls in order. A test prepares config.ini with put(), runs one operation, then compares
// file(), events() and the captured output.
class ConfigOps : public gui::Fixture {
  protected:
    void SetUp() override {
        gui::Fixture::SetUp();
        // The script also empties ::cfgtest_events, so a test starts with no events from the one
        // before it. The wrappers still call the real commands after recording, so the boxes and
        // the focus go through Tk.
        gui::eval(kRecordFocus);
        top = tk::child(".", "cfg");
        tk::call({"toplevel", top});
        name_text = tk::child(top, "name");
        path_text = tk::child(top, "path");
        tk::call({"text", name_text});
        tk::call({"text", path_text});
    }
    void TearDown() override {
        // Undone before the base class tears down. If the wrappers stayed, a later SetUp in the
        // same interpreter would fail at its first rename, since ::cfgtest_box would already
        // exist.
        gui::eval(kRestore);
        gui::Fixture::TearDown();
    }

    std::vector<std::string> events() { return tk::get_list("::cfgtest_events"); }
    // Built with Tcl's own list command, as the recorder does, so both sides quote spaces,
    // brackets and braces the same way and an event can be compared as a plain string. A title or
    // text put together by hand could differ in its quoting alone.
    std::string box(const char* icon, const std::string& title, const std::string& text) {
        return tk::call({"list", "box", icon, title, text});
    }
    std::string focus_on(const std::string& w) { return tk::call({"list", "focus", "-force", w}); }
    // Whether event i is the error box "錯誤" whose text begins with start.
    testing::AssertionResult error_box_at(size_t i, const std::string& start) {
        // For messages whose tail depends on the system, such as an error reason: kind, icon and
        // title must match exactly, the text only at its start. An index past the end is reported
        // as a failure rather than read out of bounds. Asking rfind for position 0 makes it a
        // prefix test, so a match further along does not count.
        const auto all = events();
        if (i >= all.size()) return testing::AssertionFailure() << "no event " << i;
        const auto shown = tk::call_list({"lrange", all[i], "0", "end"});
        if (shown.size() != 4 || shown[0] != "box" || shown[1] != "error" || shown[2] != "錯誤" ||
            shown[3].rfind(start, 0) != 0)
            return testing::AssertionFailure() << all[i];
        return testing::AssertionSuccess();
    }

    void put(const std::string& bytes) { test_support::write_bytes(config, bytes); }
    std::string file() { return test_support::read_bytes(config); }
    // Inserts at the start and does not clear what is there, so a test that types more than once
    // must delete the widgets' contents first, or the texts run together.
    void type(const std::string& name, const std::string& path) {
        tk::call({name_text, "insert", "1.0", name});
        tk::call({path_text, "insert", "1.0", path});
    }

    bookshelf shelf{bookshelf::no_main_t{}};
    std::string top, name_text, path_text;
};

using test_support::FileSizeLimit;

// Texts that the reader cannot take apart, each with the bytes of the file.
struct BadFile {
    const char* what;
    std::string bytes;
};
// Each entry must make the whole read throw. "Address: Main Street" counts as a broken entry
// because it begins with Add but has no >. PROGRA~1 brings a second ~, so the split between name
// and path is no longer unique. The byte FF cannot occur in UTF-8 at all.
const std::vector<BadFile> kBadFiles = {
    {"Add without >", "# c\r\nAddress: Main Street\r\n"},
    {"two >", "Add>{a}>{b}~{c}\r\n"},
    {"no ~", "Add>{a}{b}\r\n"},
    {"short name PROGRA~1", "Add>{a}~{C:\\PROGRA~1\\a.exe}\r\n"},
    {"bare Add>", "Add>"},
    {"invalid UTF-8", "Add>{\xFF}~{b}\r\n"},
};

// A missing file is not an error for the reader: it creates the default text and returns empty
// lists. The sample entries in that text give no books because their lines begin with '#'.
TEST_F(ConfigOps, ReadOfAMissingFileWritesTheDefaultText) {
    testing::internal::CaptureStdout();
    config_contents got = shelf.read_config_file();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(got.names.empty());
    EXPECT_TRUE(got.paths.empty());
    EXPECT_FALSE(got.background);
    EXPECT_EQ(file(), default_bytes());
    // The text is spelled out besides the comparison with default_bytes(), which is built from the
    // same data as the program and so would still match if that data were changed by mistake.
    EXPECT_EQ(file(),
              "###Pagrovo專用設定檔###\r\n"
              "# 此設定檔可用來新增電子書至App內的列表\r\n"
              "# '#' 是註釋(要應用設定檔的某一行請把'#' 刪除\r\n"
              "\r\n"
              "### 使用方法 ###\r\n"
              "# Add>{電子書名稱}~{可執行檔路徑}\r\n"
              "# 新增完記得把 '#' 刪掉\r\n"
              "# > 設定主介面背景 <\r\n"
              "# SetBackground>{背景路徑}\r\n"
              "# > 設定每個選項之間的間隔大小 <\r\n"
              "# SetSize>{數字}\r\n"
              "# ======================================\r\n");
    EXPECT_TRUE(events().empty());
}

TEST_F(ConfigOps, CreateLeavesAnExistingFileAlone) {
    put("Add>a~b\n");
    shelf.create_config();
    // The line end is still a bare LF, so the existing file is not even normalised to CRLF.
    EXPECT_EQ(file(), "Add>a~b\n");
}

TEST_F(ConfigOps, LoadNotesFirstAndFillsTheFields) {
    // The BOM stands in front of the first Add, so that line does not begin with Add and is
    // ignored. The rest mixes LF, a lone CR, CRLF and a last line with no end, with and without
    // braces; the repeated book is kept twice. The literal is split after \xBF because a hex
    // escape takes in every hex digit that follows, and A and d are hex digits.
    put("\xEF\xBB\xBF"
        "Add>{skipped}~{x}\nAdd>{R}~{C:\\r.exe}\rSetBackground>{bg.png}\r\nAdd>R~C:\\r.exe");
    testing::internal::CaptureStdout();
    shelf.load_config();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[info]加載配置檔案\n");
    EXPECT_EQ(shelf.book_name_list, (std::vector<std::string>{"R", "R"}));
    EXPECT_EQ(shelf.book_executable_list, (std::vector<std::string>{"C:\\r.exe", "C:\\r.exe"}));
    EXPECT_EQ(shelf.main_label_background_path, "bg.png");
}

TEST_F(ConfigOps, FailedLoadKeepsFieldsAndFile) {
    for (const auto& c : kBadFiles) {
        SCOPED_TRACE(c.what);
        put(c.bytes);
        // Set again for each file, so every round proves by itself that a failed read leaves all
        // three fields alone. For that to hold, the whole file must be parsed before any field is
        // assigned. The loading note comes out even so, because it is printed before the read.
        shelf.book_name_list = {"old"};
        shelf.book_executable_list = {"old.exe"};
        shelf.main_label_background_path = "old.png";
        testing::internal::CaptureStdout();
        EXPECT_THROW(shelf.refresh_config(), std::runtime_error);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[info]加載配置檔案\n");
        EXPECT_EQ(shelf.book_name_list, std::vector<std::string>{"old"});
        EXPECT_EQ(shelf.book_executable_list, std::vector<std::string>{"old.exe"});
        EXPECT_EQ(shelf.main_label_background_path, "old.png");
        EXPECT_EQ(file(), c.bytes);
    }
    EXPECT_TRUE(events().empty()) << "a failed refresh shows no box";
}

TEST_F(ConfigOps, AFolderNamedConfigIniFailsTheReadAndStays) {
    fs::create_directory(config);
    testing::internal::CaptureStdout();
    EXPECT_THROW(shelf.load_config(), std::runtime_error);
    // The text is dropped, but the call is needed: it ends the capture, and without it the load
    // note would stay swallowed and a later CaptureStdout would abort the run.
    testing::internal::GetCapturedStdout();
    EXPECT_THROW(shelf.add_book_to_config(top, "R", "p", true, true), std::runtime_error);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shelf.delete_book("R", "p"));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("delete_book: ", 0), 0u);
    // The single event belongs to the delete. Load and add let the read error through as an
    // exception and show no box, while delete_book catches it, returns false and tells it in a box
    // and on standard error.
    ASSERT_EQ(events().size(), 1u);
    EXPECT_TRUE(error_box_at(0, "刪除電子書失敗! "));
    EXPECT_TRUE(fs::is_directory(config));
    EXPECT_TRUE(fs::is_empty(config));
}

TEST_F(ConfigOps, RefreshAfterAHandEditShowsItsBox) {
    put("Add>a~b\r\n");
    shelf.load_config();
    put("# every book gone\r\n");
    testing::internal::CaptureStdout();
    // The first load put one book in the lists and the edited file has none, so empty lists
    // afterwards show that a refresh replaces them instead of appending. The one recorded box also
    // shows that load_config itself is silent in the window.
    shelf.refresh_config();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shelf.book_name_list.empty());
    EXPECT_TRUE(shelf.book_executable_list.empty());
    EXPECT_EQ(events(), std::vector<std::string>{box("info", "資訊", "配置檔案刷新成功!")});
}

TEST_F(ConfigOps, ResetWritesTheDefaultTextAndKeepsTheLoadedBooks) {
    put("Add>a~b\nSetBackground>x.png\n");
    shelf.load_config();
    shelf.clean_config(top);
    EXPECT_EQ(file(), default_bytes());
    EXPECT_EQ(events(),
              (std::vector<std::string>{box("info", "資訊", "清理設定檔成功!"), focus_on(top)}));
    // A reset touches only the file. The books and the background in memory keep their values
    // until the next load or refresh.
    EXPECT_EQ(shelf.book_name_list, std::vector<std::string>{"a"});
    EXPECT_EQ(shelf.main_label_background_path, "x.png");
}

TEST_F(ConfigOps, ResetOfABrokenFileRepairsIt) {
    put("Add>{\xFF}~{PROGRA~1}\r\n");
    // The old text is both invalid UTF-8 and malformed, so this works only because a reset does
    // not parse what it replaces.
    shelf.clean_config(top);
    EXPECT_EQ(file(), default_bytes());
}

TEST_F(ConfigOps, FailedResetShowsTheErrorAndDoesNotRefocus) {
    // Checks one failed reset and then empties the event list, so the next phase counts from zero
    // again. The length test demands that some reason follows the fixed prefix. Since the size
    // must be exactly one, a focus event after the box would fail here too.
    auto expect_error_only = [&] {
        auto ev = events();
        ASSERT_EQ(ev.size(), 1u);
        auto parts = tk::call_list({"lrange", ev[0], "0", "end"});
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(parts[1], "error");
        EXPECT_EQ(parts[2], "錯誤");
        EXPECT_EQ(parts[3].rfind("清理設定檔失敗! ", 0), 0u) << parts[3];
        EXPECT_GT(parts[3].size(), std::string("清理設定檔失敗! ").size());
        tk::set_list("::cfgtest_events", {});
    };
    // Missing: nothing is written.
    shelf.clean_config(top);
    expect_error_only();
    EXPECT_FALSE(fs::exists(config));
    // A folder of that name stays.
    fs::create_directory(config);
    shelf.clean_config(top);
    expect_error_only();
    EXPECT_TRUE(fs::is_directory(config));
    fs::remove(config);
    // The write fails part-way: the old text stays.
    const std::string old_text = "Add>a~b\r\n" + std::string(100, '#');
    put(old_text);
    {
        FileSizeLimit limit(40);
        shelf.clean_config(top);
    }
    expect_error_only();
    EXPECT_EQ(file(), old_text);
    // Counting the folder's entries shows that the failed write left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2) << "config.ini and assets only";
}

TEST_F(ConfigOps, AppendFromTextWidgetsStoresReportsAndReloads) {
    put(default_bytes());
    // The brackets and the $env(HOME) are live Tcl syntax. If any step built a script from this
    // text instead of passing it as a plain argument, the name would run exit and the path would
    // be substituted; both must reach the file literally.
    type("電子書 [exit 3]", "C:\\Books\\$env(HOME)\\r.exe");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(shelf.add_book_to_config(top, name_text, path_text));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[info]新增 電子書 [exit 3] 到配置檔案\n[info]加載配置檔案\n");
    // An entry is written with a line end before it and none after it. As the default text already
    // ends in CRLF, a blank line appears between the two.
    EXPECT_EQ(file(), default_bytes() + "\r\nAdd>{電子書 [exit 3]}~{C:\\Books\\$env(HOME)\\r.exe}");
    EXPECT_EQ(events(), (std::vector<std::string>{
                            box("info", "資訊", "電子書名稱 電子書 [exit 3] 已新增到設定檔!"),
                            focus_on(top), box("info", "資訊", "配置檔案刷新成功!")}));
    EXPECT_EQ(shelf.book_name_list, std::vector<std::string>{"電子書 [exit 3]"});
    EXPECT_EQ(shelf.book_executable_list, std::vector<std::string>{"C:\\Books\\$env(HOME)\\r.exe"});
}

TEST_F(ConfigOps, AppendsToAMissingFileFollowTheDefaultText) {
    testing::internal::CaptureStdout();
    // With the fourth argument true, name and path are the texts themselves rather than widget
    // paths. The fifth suppresses the success box, the refocus and the reload, so the book reaches
    // the file but not the lists in memory.
    EXPECT_TRUE(shelf.add_book_to_config(top, "A", "a.exe", true, true));
    EXPECT_TRUE(shelf.add_book_to_config(top, " ", "b.exe", true, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[info]新增 A 到配置檔案\n[info]新增   到配置檔案\n");
    // Only the first entry has a blank line before it. The second follows directly, because the
    // first left its line without an end. The name " " is stored, as only an empty text counts as
    // left out.
    EXPECT_EQ(file(), default_bytes() + "\r\nAdd>{A}~{a.exe}\r\nAdd>{ }~{b.exe}");
    EXPECT_TRUE(events().empty()) << "no_message shows no box";
    EXPECT_TRUE(shelf.book_name_list.empty()) << "no_message does not reload";
    auto got = shelf.read_config_file();
    EXPECT_EQ(got.names, (std::vector<std::string>{"A", " "}));
}

TEST_F(ConfigOps, AppendRewritesEveryLineEndAsCrLf) {
    // LF followed by CR is two line ends, not one, so "# a" gets an empty line after it. The final
    // LF becomes CRLF, and the new entry's own leading CRLF then makes another empty line.
    put("# a\n\rAdd>x~y\n");
    EXPECT_TRUE(shelf.add_book_to_config(top, "R", "p", true, true));
    EXPECT_EQ(file(), "# a\r\n\r\nAdd>x~y\r\n\r\nAdd>{R}~{p}");
}

TEST_F(ConfigOps, EmptyInputIsRefusedWithAWarning) {
    struct Case {
        std::string name, path;
        bool normal_name, no_message;
    };
    // Covers both ways of passing the text, and two cases with no_message set: the warning and the
    // refocus still come, because that flag silences the success report only.
    const std::vector<Case> cases = {
        {"", "p", true, false},  {"n", "", true, false}, {"", "", true, true},
        {"", "p", false, false}, {"n", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.path);
        tk::set_list("::cfgtest_events", {});
        tk::call({name_text, "delete", "1.0", "end"});
        tk::call({path_text, "delete", "1.0", "end"});
        type(c.name, c.path);
        testing::internal::CaptureStdout();
        bool stored =
            c.normal_name
                ? shelf.add_book_to_config(top, c.name, c.path, true, c.no_message)
                : shelf.add_book_to_config(top, name_text, path_text, false, c.no_message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(stored);
        EXPECT_EQ(events(),
                  (std::vector<std::string>{box("warning", "警告", "電子書名稱和路徑不能留空!"),
                                            focus_on(top)}));
        // The input is checked before the file is opened or created, so a refused add on a fresh
        // folder leaves nothing behind.
        EXPECT_FALSE(fs::exists(config)) << "the file is not created";
    }
}

TEST_F(ConfigOps, TextThatTheFileCannotHoldIsRefused) {
    put(default_bytes());
    // A > or ~ would add a second separator, and a line break would cut the entry in two. Braces
    // are refused because the text would read back without them: C:\{tools}\book.exe would return
    // as C:\tools\book.exe. In the case x{y}"z it is the braces that count, since a name may hold
    // double quotes. The trailing "p\n" matters when typed: a Tk text widget adds a final newline
    // of its own, which must not hide the user's.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a>b", "p"},
        {"n", "C:\\x>y"},
        {"~", "p"},
        {"n", "C:\\PROGRA~1\\r.exe"},
        {"a\nb", "p"},
        {"n", "p\r"},
        {"n", "p\n"},
        {"a\r\nb", "p"},
        // The reader drops braces, and double quotes from a path.
        {"x{y}\"z", "p"},
        {"n", "C:\\{tools}\\book.exe"},
        {"{", "p"},
        {"n", "}"},
    };
    for (bool widgets : {false, true}) {
        for (const auto& [name, path] : cases) {
            SCOPED_TRACE(name + "|" + path + (widgets ? " typed" : ""));
            tk::set_list("::cfgtest_events", {});
            testing::internal::CaptureStdout();
            bool stored;
            if (widgets) {
                tk::call({name_text, "delete", "1.0", "end"});
                tk::call({path_text, "delete", "1.0", "end"});
                type(name, path);
                stored = shelf.add_book_to_config(top, name_text, path_text);
            } else {
                stored = shelf.add_book_to_config(top, name, path, true, true);
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            EXPECT_FALSE(stored);
            EXPECT_EQ(events(),
                      (std::vector<std::string>{
                          box("warning", "警告", "電子書名稱和路徑不能包含 >、~、{、}、\" 或換行!"),
                          focus_on(top)}));
            EXPECT_EQ(file(), default_bytes());
        }
    }
}

TEST_F(ConfigOps, ANameMayHoldDoubleQuotes) {
    put(default_bytes());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(shelf.add_book_to_config(top, "書 \"1\"", "C:\\a b\\r.exe", true, true));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(file(), default_bytes() + "\r\nAdd>{書 \"1\"}~{C:\\a b\\r.exe}");
    // Read back to show that the quotes survive the round trip: the reader strips them from a path
    // but not from a name.
    auto got = shelf.read_config_file();
    EXPECT_EQ(got.names, std::vector<std::string>{"書 \"1\""});
    EXPECT_EQ(got.paths, std::vector<std::string>{"C:\\a b\\r.exe"});
}

TEST_F(ConfigOps, APathLosesItsDoubleQuotesBeforeItIsStored) {
    struct Case {
        std::string name, path, stored;
    };
    // Quotes are removed wherever they stand in the path, not just around it: /bk/"marker".sh is
    // stored as /bk/marker.sh. The name "q" keeps its own, so the same character is treated
    // differently in the two fields.
    const std::vector<Case> cases = {
        {"R", "\"C:\\Books\\My Reader\\reader.exe\"", "C:\\Books\\My Reader\\reader.exe"},
        {"\"q\"", "\"/bk/a b\"", "/bk/a b"},
        {"m", "/bk/\"marker\".sh", "/bk/marker.sh"},
    };
    for (bool widgets : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + "|" + c.path + (widgets ? " typed" : ""));
            // Each round starts from the default text again, so the expected file holds exactly
            // one entry and the lists read back have one element.
            put(default_bytes());
            testing::internal::CaptureStdout();
            bool stored;
            if (widgets) {
                tk::call({name_text, "delete", "1.0", "end"});
                tk::call({path_text, "delete", "1.0", "end"});
                type(c.name, c.path);
                stored = shelf.add_book_to_config(top, name_text, path_text, false, true);
            } else {
                stored = shelf.add_book_to_config(top, c.name, c.path, true, true);
            }
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(stored);
            EXPECT_EQ(file(), default_bytes() + "\r\nAdd>{" + c.name + "}~{" + c.stored + "}");
            auto got = shelf.read_config_file();
            EXPECT_EQ(got.names, std::vector<std::string>{c.name});
            EXPECT_EQ(got.paths, std::vector<std::string>{c.stored});
        }
    }
    // Nothing but quotes is no path.
    put(default_bytes());
    tk::set_list("::cfgtest_events", {});
    // The path is not empty as given, but it is once its quotes are gone. The warning for empty
    // input shows that the quotes are removed before the emptiness check.
    EXPECT_FALSE(shelf.add_book_to_config(top, "R", "\"\"", true, true));
    EXPECT_EQ(events(), (std::vector<std::string>{
                            box("warning", "警告", "電子書名稱和路徑不能留空!"), focus_on(top)}));
    EXPECT_EQ(file(), default_bytes());
}

TEST_F(ConfigOps, AppendToAnUnreadableFileWritesNothing) {
    // C0 AF is an overlong form and ED A0 80 a surrogate, both forbidden in UTF-8. The first
    // stands on a line that is no entry, so the append checks the encoding of the whole file, not
    // just of its books. It throws before writing, which keeps the unreadable bytes as they were.
    for (const std::string& bytes : {std::string("\xEF\xBB\xBF# bom\r\n\xC0\xAF\r\n"),
                                     std::string("Add>{\xED\xA0\x80}~{p}")}) {
        put(bytes);
        EXPECT_THROW(shelf.add_book_to_config(top, "R", "p", true, true), std::runtime_error);
        EXPECT_EQ(file(), bytes);
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(ConfigOps, AppendOfTextThatIsNotUtf8Fails) {
    put(default_bytes());
    testing::internal::CaptureStdout();
    // C0 80 is the overlong form of a NUL and so not valid UTF-8. The literal is split before the
    // b because b is a hex digit and would be taken into the escape \x80. The empty output below
    // shows that the note of an added book is not printed before this check.
    EXPECT_THROW(shelf.add_book_to_config(top,
                                          "a\xC0\x80"
                                          "b",
                                          "p", true, true),
                 std::runtime_error);
    EXPECT_THROW(shelf.add_book_to_config(top, "n", "\xFF.exe", true, true), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(file(), default_bytes());
}

TEST_F(ConfigOps, AppendBesideAMalformedLineStoresThenTheReloadFails) {
    put("Address\r\n");
    testing::internal::CaptureStdout();
    // Without the fourth argument, "R" and "p" are taken as widget paths. No such widgets exist,
    // so this call throws before storing anything, which is why the file and the event list below
    // show one add and not two.
    EXPECT_THROW(shelf.add_book_to_config(top, "R", "p"), std::runtime_error);
    // Here the texts are taken as they are. The append does not parse the other lines, so it
    // stores the book, shows its box and returns the focus; only the reload that follows meets
    // "Address" and throws. A caller that gets the exception must not conclude that nothing was
    // written.
    EXPECT_THROW(shelf.add_book_to_config(top, "R", "p", true), std::runtime_error);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(file(), "Address\r\n\r\nAdd>{R}~{p}");
    EXPECT_EQ(events(), (std::vector<std::string>{
                            box("info", "資訊", "電子書名稱 R 已新增到設定檔!"), focus_on(top)}));
}

TEST_F(ConfigOps, AppendThatFailsPartWayKeepsTheOldText) {
    const std::string old_text = default_bytes() + "\r\nAdd>{a}~{b}";
    put(old_text);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // The limit is exactly the old size and the new entry needs 13 bytes more with its leading
        // CRLF, so the write must fail near its very end. Unlike a failed read, this does not
        // throw: the add returns false.
        FileSizeLimit limit(old_text.size());
        EXPECT_FALSE(shelf.add_book_to_config(top, "R", "p", true));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The note of an added book appears only once the write has succeeded.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(file(), old_text);
    // The failure is told in a box besides standard error, then the window
    // has the focus again; nothing is reloaded.
    ASSERT_EQ(events().size(), 2u);
    EXPECT_TRUE(error_box_at(0, "新增電子書失敗! 無法寫入設定檔 "));
    EXPECT_EQ(events()[1], focus_on(top));
    EXPECT_EQ(err.rfind("add_book_to_config: 無法寫入設定檔 ", 0), 0u) << err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2) << "config.ini and assets only";
}

TEST_F(ConfigOps, DeleteRemovesEveryCopyAndPrintsEachLineAsRead) {
    // The target occurs four times: commented out, in braces, bare, and indented with a quoted
    // path. All but the commented one match, because the comparison is made on the parsed name and
    // path and not on the raw line.
    put("# Add>{R}~{p}\r\nAdd>{R}~{p}\r\n\nAdd>R~p\rAdd>{S}~{q}\nSetBackground>b\r\n  "
        "Add>{R}~{\"p\"}");
    testing::internal::CaptureStdout();
    shelf.delete_book("R", "p");
    // A deleted line is printed with its own line end, normalised to LF, followed by the note's
    // newline. The last line of the file has no end, so its note closes with a single newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[info]刪除: Add>{R}~{p}\n\n"
              "[info]刪除: Add>R~p\n\n"
              "[info]刪除:   Add>{R}~{\"p\"}\n");
    EXPECT_EQ(file(), "# Add>{R}~{p}\r\n\r\nAdd>{S}~{q}\r\nSetBackground>b\r\n");
    EXPECT_TRUE(events().empty());
}

TEST_F(ConfigOps, DeleteFailuresLeaveTheFileAsItWasAndSaySo) {
    // Each failure is shown in the error box with its text, and written to
    // standard error.
    auto told = [&](const std::string& text) {
        SCOPED_TRACE(text);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("delete_book: ", 0), 0u) << err;
        ASSERT_EQ(events().size(), 1u);
        EXPECT_TRUE(error_box_at(0, "刪除電子書失敗! "));
        EXPECT_NE(events()[0].find(text), std::string::npos) << events()[0];
        tk::set_list("::cfgtest_events", {});
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shelf.delete_book("R", "p"));
    told("No such file or directory");
    EXPECT_FALSE(fs::exists(config)) << "a missing file is not created";
    for (const std::string& bytes :
         {std::string("Add>{R}~{p}\r\nAddress\r\n"), std::string("Add>{R}~{p}\r\n\xFF\r\n")}) {
        put(bytes);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(shelf.delete_book("R", "p"));
        told("第 2 行");
        EXPECT_EQ(file(), bytes);
    }
    // Even without the deleted book 202 bytes remain, more than the limit of 100, so the shorter
    // text cannot be written either.
    const std::string old_text = "Add>{R}~{p}\r\n" + std::string(200, '#') + "\r\n";
    put(old_text);
    {
        FileSizeLimit limit(100);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(shelf.delete_book("R", "p"));
        told("無法寫入設定檔");
    }
    EXPECT_EQ(file(), old_text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no note for a delete that failed";
}

TEST_F(ConfigOps, AHundredThousandLineFile) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += i % 2 ? "# note " + std::to_string(i) + "\r\n"
                      : "Add>{book " + std::to_string(i) + "}~{C:\\b\\" + std::to_string(i) +
                            ".exe}\r\n";
    put(text);
    auto got = shelf.read_config_file();
    // Books stand on the even values of i, so there are 50000 of them and index 49999 is i =
    // 99998.
    ASSERT_EQ(got.names.size(), 50000u);
    EXPECT_EQ(got.names[49999], "book 99998");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(shelf.add_book_to_config(top, "new", "n.exe", true, true));
    shelf.delete_book("book 4", "C:\\b\\4.exe");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[info]新增 new 到配置檔案\n[info]刪除: Add>{book 4}~{C:\\b\\4.exe}\n\n");
    got = shelf.read_config_file();
    // One book added and one deleted leave the count as it was. Index 2 used to be "book 4", so
    // "book 6" moves up into its place, and the new book comes last because an add appends.
    ASSERT_EQ(got.names.size(), 50000u);
    EXPECT_EQ(got.names[2], "book 6");
    EXPECT_EQ(got.names.back(), "new");
    // A malformed line at the very end still fails the whole read.
    put(text + "Add>PROGRA~1~x");
    EXPECT_THROW(shelf.read_config_file(), std::runtime_error);
}

}  // namespace
