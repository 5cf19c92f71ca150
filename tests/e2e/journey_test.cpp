// The whole program as a user meets it: the built binary started in an empty
// folder on an X server of its own, driven only by pointer clicks and typed
// keys, its files and notes checked at every step, every window photographed.
//
// Where to click is read from the same windows built in this process on the
// same X server (same code, fonts and screen), so no spot comes from a picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/bookshelf.hpp"
#include "gui_harness.hpp"
#include "program.hpp"
#include "widget_spots.hpp"
#include "x_server.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::count;
using test_support::crlf;
using test_support::Program;
using test_support::read_bytes;
using test_support::write_bytes;
using test_support::XServer;
namespace spots = test_support::spots;
using test_support::spots::by_text;
using test_support::spots::newest_top;
using test_support::spots::only;
using test_support::spots::Spot;
using test_support::spots::spot;

namespace {

const std::string kMainTitle = "Pagrovo>第二代";

// Spots of every window the journey uses.
struct Layout {
    Spot open_button, add_button, search_button, cache_button, settings_button, about_button;
    Spot open_row0, open_start;
    Spot edit_name, edit_path, edit_add, edit_delete;
    std::vector<Spot> edit_rows;
    Spot search_entry, search_start, search_add;
    Spot cache_start;
    Spot settings_clean;
    std::string chooser_title;
};

// Builds each window in this process on the program's screen and notes where
// its widgets are; every window is gone again when it returns.
Layout measure(XServer& x, const fs::path& scratch, const std::string& search_root,
               const std::string& cache_root) {
    spots::load();
    gui::install_assets(scratch);
    const fs::path old_cwd = fs::current_path();
    const std::string old_root = root_dir, old_config = config;
    fs::current_path(scratch);
    root_dir = scratch.string();
    config = (scratch / "config.ini").string();

    Layout l;
    const std::string m = ".journey_layout";
    tk::call({"toplevel", m, "-screen", x.name()});
    tk::call({"wm", "geometry", m, "1280x800+0+0"});
    try {
        bookshelf shelf{bookshelf::no_main_t{}};
        shelf.window = m;
        shelf.build_main_window();
        gui::pump();
        l.open_button = by_text(m, "OpenBook");
        l.add_button = by_text(m, "新增電子書");
        l.search_button = by_text(m, "快速搜索");
        l.cache_button = by_text(m, "緩存電子書檔案");
        l.about_button = by_text(m, "關於");
        // The settings button: the leftmost picture-only button of the tool bar.
        std::optional<Spot> gear;
        for (const auto& b : spots::of_class(m, "Button")) {
            if (tk::call({b, "cget", "-image"}).empty() || !tk::call({b, "cget", "-text"}).empty())
                continue;
            Spot s = spot(b);
            if (s.y > l.about_button.y - 20 && (!gear || s.x < gear->x)) gear = s;
        }
        if (!gear) throw tk::Error("no settings button");
        l.settings_button = *gear;

        shelf.book_name_list = {"A", "B", "C"};
        shelf.book_executable_list = {"/a", "/b", "/c"};
        auto before = tk::call_list({"winfo", "children", m});
        shelf.open_book_window();
        std::string ob = newest_top(m, before);
        l.open_row0 = spots::row(only(ob, "Listbox"), 0);
        l.open_start = by_text(ob, "開啟電子書");

        before = tk::call_list({"winfo", "children", m});
        shelf.edit_book();
        std::string eb = newest_top(m, before);
        l.edit_name = spot(only(eb, "Text", 0));
        l.edit_path = spot(only(eb, "Text", 1));
        l.edit_add = by_text(eb, "立即新增!");
        l.edit_delete = by_text(eb, "刪除電子書");
        for (int i = 0; i < 3; ++i) l.edit_rows.push_back(spots::row(only(eb, "Listbox"), i));

        gui::answer_directory(search_root);
        before = tk::call_list({"winfo", "children", m});
        shelf.lightweight_search_window();
        std::string qs = newest_top(m, before);
        l.search_entry = spot(only(qs, "Entry"));
        l.search_start = by_text(qs, "開始搜索");
        l.search_add = by_text(qs, "添加至設定檔");

        gui::answer_directory(cache_root);
        before = tk::call_list({"winfo", "children", m});
        shelf.cache_book();
        l.cache_start = by_text(newest_top(m, before), "開始緩存");

        before = tk::call_list({"winfo", "children", m});
        shelf.settings_window();
        l.settings_clean = by_text(newest_top(m, before), "清理設定檔");

        l.chooser_title =
            tk::call({"namespace", "eval", "::tk", "::msgcat::mc {Choose Directory}"});
    } catch (...) {
        tk::call({"destroy", m});
        fs::current_path(old_cwd);
        throw;
    }
    tk::call({"destroy", m});
    gui::pump();
    fs::current_path(old_cwd);
    root_dir = old_root;
    config = old_config;
    return l;
}

class Journey : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "no X server";
        top = test_support::make_temp_dir("pagrovo-journey");
        dir = top / "start";
        fs::create_directory(dir);
        shots = fs::current_path() / "journey-screenshots";
        fs::remove_all(shots);
        fs::create_directories(shots);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(top, ec);
    }

    bool wait_file(const fs::path& p, const std::string& want, std::chrono::seconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (read_bytes(p) == want) return true;
            std::this_thread::sleep_for(10ms);
        }
        return read_bytes(p) == want;
    }
    void shot(XServer::Window w, const std::string& name) {
        x.raise(w);
        // The pointer out of the way, so no button shows as under it.
        x.move_pointer(1599, 999);
        char n[16];
        std::snprintf(n, sizeof n, "%02d_", ++shot_count);
        EXPECT_TRUE(x.screenshot(w, (shots / (n + name + ".png")).string())) << name;
    }
    // A click where a user would aim: the window raised, the spot inside it.
    void click(XServer::Window w, Spot s) {
        x.raise(w);
        auto [wx, wy] = x.position(w);
        ASSERT_TRUE(x.click(wx + s.x, wy + s.y));
    }
    XServer::Window shown(const std::string& title, std::chrono::seconds limit = 20s) {
        auto w = x.wait_for(title, limit);
        if (!w) ADD_FAILURE() << "no window " << title;
        return w.value_or(0);
    }
    // The window that a click on a button of another window opens.
    XServer::Window opened(XServer::Window from, Spot button, const std::string& title) {
        click(from, button);
        return shown(title);
    }
    // A book typed into the add/remove window and added, both boxes answered.
    void add_book(XServer::Window edit, const Layout& l, const std::string& name,
                  const std::string& path) {
        type_into(edit, l.edit_name, name);
        type_into(edit, l.edit_path, path);
        click(edit, l.edit_add);
        dismiss("資訊", "added_box");
        dismiss("資訊", "refreshed_box");
    }
    // Waits for the message box with this title, photographs it and answers
    // it with Return, as on its OK button; it is gone before this returns.
    void dismiss(const std::string& title, const std::string& name) {
        auto w = shown(title);
        if (!w) return;
        shot(w, name);
        x.focus(w);
        ASSERT_TRUE(x.key("Return"));
        ASSERT_TRUE(x.wait_gone(w)) << title;
    }
    // The folder chooser answered by typing the folder: the first Return
    // goes into it, the next one chooses it. (The typed folder is never the
    // one the chooser shows already, which one Return would choose.)
    void choose(const std::string& title, const std::string& folder, const std::string& name) {
        auto w = shown(title);
        if (!w) return;
        x.focus(w);
        ASSERT_TRUE(x.type(folder));
        ASSERT_TRUE(x.key("Return"));
        shot(w, name);
        ASSERT_TRUE(x.key("Return"));
        EXPECT_TRUE(x.wait_gone(w)) << "the folder chooser stays open";
    }
    void type_into(XServer::Window w, Spot s, const std::string& text) {
        x.focus(w);
        click(w, s);
        // Whatever the box holds goes: select all, delete, then type.
        ASSERT_TRUE(x.key("ctrl+slash"));
        ASSERT_TRUE(x.key("Delete"));
        ASSERT_TRUE(x.type(text));
    }
    void close(XServer::Window w) {
        x.close(w);
        EXPECT_TRUE(x.wait_gone(w));
    }

    XServer x;
    fs::path top, dir, shots;
    int shot_count = 0;
};

TEST_F(Journey, AddOpenRemoveSearchCacheResetAboutThenClose) {
    // The fixtures: a book that leaves a note of how it was started, a tree
    // to search, a folder of books to cache.
    const fs::path books = top / "my books";
    const std::string marker_book = (books / "marker book.sh").string();
    const fs::path marker = top / "marker.txt";
    write_bytes(marker_book,
                "#!/bin/sh\n{ for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done; "
                "pwd -P; } > '" +
                    (top / "marker.tmp").string() + "' && mv '" + (top / "marker.tmp").string() +
                    "' '" + marker.string() + "'\n");
    fs::permissions(marker_book, fs::perms::owner_all | fs::perms::group_read);
    const std::string second_book = (books / "second book.exe").string();

    const fs::path tree = top / "search tree";
    const std::string hit1 = (tree / "book.exe").string();
    const std::string hit2 = (tree / "My Novel" / "book.exe").string();
    const std::string hit3 = (tree / "My Novel" / "Part Two" / "book.exe").string();
    for (const auto& f : {hit1, hit2, hit3}) write_bytes(f, "MZ");
    for (const char* miss : {"Book.exe", "ebook.exe", "book.exe.bak", "book.txt"})
        write_bytes(tree / "My Novel" / miss, "x");

    const fs::path shelf = top / "shelf to cache";
    write_bytes(shelf / "Book One" / "book.exe", "first book\n");
    write_bytes(shelf / "Book Two" / "read me.txt", "second book\n");
    write_bytes(shelf / "notes.txt", "notes\n");
    fs::create_directories(shelf / "Empty Part");
    fs::permissions(shelf / "notes.txt", fs::perms::owner_read | fs::perms::group_read);
    // A shortcut whose target is gone: it cannot be copied, even by root.
    fs::create_symlink(top / "gone.exe", shelf / "broken.exe");

    Layout l;
    ASSERT_NO_THROW(l = measure(x, top / "layout", tree.string(), shelf.string()));
    // Nothing of the measuring is left to be taken for the program's windows.
    for (const char* t : {"OpenBook", "新增電子書", "快速搜索", "緩存電子書檔案", "設定"})
        for (auto w : x.windows(t)) ASSERT_TRUE(x.wait_gone(w)) << t;

    const std::string fresh = crlf(data);
    Program run(dir, x.name());
    auto main = shown(kMainTitle);
    ASSERT_TRUE(main) << run.out() << run.err();
    ASSERT_TRUE(wait_file(dir / "config.ini", fresh));
    shot(main, "main_window");

    // Two books through the add/remove window.
    auto edit = opened(main, l.add_button, "新增電子書");
    ASSERT_TRUE(edit);
    add_book(edit, l, "標記之書", marker_book);
    const std::string one = fresh + "\r\nAdd>{標記之書}~{" + marker_book + "}";
    EXPECT_TRUE(wait_file(dir / "config.ini", one)) << read_bytes(dir / "config.ini");
    add_book(edit, l, "Second Book", second_book);
    const std::string two = one + "\r\nAdd>{Second Book}~{" + second_book + "}";
    EXPECT_TRUE(wait_file(dir / "config.ini", two)) << read_bytes(dir / "config.ini");
    shot(edit, "add_book_window");
    close(edit);

    // The first book opened through the open-book window.
    auto open = opened(main, l.open_button, "OpenBook");
    ASSERT_TRUE(open);
    click(open, l.open_row0);
    click(open, l.open_start);
    const std::string started = marker_book + "\n" + fs::canonical(dir / "assets").string() + "\n";
    EXPECT_TRUE(wait_file(marker, started)) << read_bytes(marker);
    shot(open, "open_book_window");
    close(open);

    // The second book removed again.
    edit = opened(main, l.add_button, "新增電子書");
    ASSERT_TRUE(edit);
    click(edit, l.edit_rows[1]);
    click(edit, l.edit_delete);
    const std::string removed = one + "\r\n";
    EXPECT_TRUE(wait_file(dir / "config.ini", removed)) << read_bytes(dir / "config.ini");
    shot(edit, "add_book_window_after_delete");
    close(edit);

    // The quick search over the tree, its hits added.
    auto search = opened(main, l.search_button, "快速搜索");
    ASSERT_TRUE(search);
    choose(l.chooser_title, tree.string(), "folder_chooser");
    x.focus(search);
    click(search, l.search_entry);
    ASSERT_TRUE(x.type("book"));
    ASSERT_TRUE(x.key("Return"));
    click(search, l.search_start);
    auto progress = shown("搜索模式");
    ASSERT_TRUE(progress);
    shot(progress, "search_progress_window");
    EXPECT_TRUE(x.wait_gone(progress, 30s));
    shot(search, "quick_search_window");
    click(search, l.search_add);
    dismiss("資訊", "refreshed_box");
    dismiss("資訊", "all_added_box");
    const std::string searched = removed + "\r\nAdd>{search tree}~{" + hit1 + "}" +
                                 "\r\nAdd>{My Novel}~{" + hit2 + "}" + "\r\nAdd>{Part Two}~{" +
                                 hit3 + "}";
    EXPECT_TRUE(wait_file(dir / "config.ini", searched)) << read_bytes(dir / "config.ini");
    close(search);

    // The shelf copied into the cache; the broken shortcut is logged.
    auto cache = opened(main, l.cache_button, "緩存電子書檔案");
    ASSERT_TRUE(cache);
    choose(l.chooser_title, shelf.string(), "folder_chooser_cache");
    shot(cache, "cache_window");
    click(cache, l.cache_start);
    dismiss("警告", "some_failed_box");
    dismiss("警告", "see_log_box");
    EXPECT_TRUE(x.wait_gone(cache));
    const fs::path copy = dir / "cache" / "shelf to cache";
    EXPECT_EQ(read_bytes(copy / "Book One" / "book.exe"), "first book\n");
    EXPECT_EQ(read_bytes(copy / "Book Two" / "read me.txt"), "second book\n");
    EXPECT_EQ(read_bytes(copy / "notes.txt"), "notes\n");
    EXPECT_EQ(fs::status(copy / "notes.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(fs::is_directory(copy / "Empty Part"));
    EXPECT_TRUE(fs::is_empty(copy / "Empty Part"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "broken.exe")));
    size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(dir / "cache"); it != decltype(it)(); ++it)
        ++entries;
    EXPECT_EQ(entries, 7u);  // the shelf, three folders, three files
    // The log lands under the current directory, which is assets after the
    // first start extracted the pictures.
    const std::string log = read_bytes(dir / "assets" / "logs" / "error.txt");
    const std::string broken = (shelf / "broken.exe").string();
    EXPECT_EQ(log.rfind("無法移動檔案 " + broken + " 錯誤: ", 0), 0u) << log;
    EXPECT_EQ(count(log, "\r\n"), 1u) << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_FALSE(fs::exists(dir / "logs"));

    // The configuration reset from the settings window.
    auto settings = opened(main, l.settings_button, "設定");
    ASSERT_TRUE(settings);
    shot(settings, "settings_window");
    click(settings, l.settings_clean);
    dismiss("資訊", "cleaned_box");
    EXPECT_TRUE(wait_file(dir / "config.ini", fresh)) << read_bytes(dir / "config.ini");
    close(settings);

    // About, then the end.
    auto about = opened(main, l.about_button, "關於");
    ASSERT_TRUE(about);
    shot(about, "about_window");
    close(about);

    x.close(main);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(read_bytes(dir / "config.ini"), fresh);

    const std::string out = run.out();
    for (const std::string& note : std::vector<std::string>{
             "[info]正在建立配置檔案...\n", "[info]主版面加載中...\n",
             "[info]新增 標記之書 到配置檔案\n", "[info]新增 Second Book 到配置檔案\n",
             "[info]刪除: Add>{Second Book}~{" + second_book + "}\n",
             "[info]新增 search tree 到配置檔案\n[info]新增 My Novel 到配置檔案\n"
             "[info]新增 Part Two 到配置檔案\n",
             hit1 + "\n", hit2 + "\n", hit3 + "\n",
             (tree / "My Novel" / "ebook.exe").string() + "\n",
             "拷貝" + (shelf / "notes.txt").string() + "...\n",
             "拷貝" + (shelf / "Book One" / "book.exe").string() + "...\n",
             "拷貝" + broken + "...\n"})
        EXPECT_EQ(count(out, note), 1u) << note << "\n--- standard output:\n" << out;
    // At start-up, after each add through the window and after the search.
    EXPECT_EQ(count(out, "[info]加載配置檔案\n"), 4u) << out;
    EXPECT_EQ(count(out, " 解壓完成!\n"), 17u) << out;
    EXPECT_EQ(run.err(), "");
}

}  // namespace
