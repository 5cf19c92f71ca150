// For the Windows journey: builds each window of the program here, under the
// same Wine, fonts and screen, and prints where a user would click on its
// widgets, one "name x y" line per spot, from the top-left corner of the
// window's inside; first the screen's DPI, the DPI awareness Windows gave it
// (it carries the program's manifest) and Tk's scaling. Run in an empty
// scratch folder; prints "done" at the end.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/bookshelf.hpp"
#include "embedded/assets.hpp"
#include "platform/platform.hpp"
#include "tk/tk.hpp"
#include "widget_spots.hpp"

namespace {
namespace spots = test_support::spots;

// No folder is chosen while the windows are built. probe_cut: the widgets of
// a window that do not get the size they ask for or reach past its edges.
const char* const kProbeProcs = R"tcl(
proc tk_chooseDirectory {args} { return {} }
proc ::probe_cut {t} {
    update
    set cut 0
    set W [winfo width $t]
    set H [winfo height $t]
    set todo [winfo children $t]
    while {[llength $todo]} {
        set todo [lassign $todo w]
        lappend todo {*}[winfo children $w]
        set x [expr {[winfo rootx $w] - [winfo rootx $t]}]
        set y [expr {[winfo rooty $w] - [winfo rooty $t]}]
        if {[winfo width $w] < [winfo reqwidth $w] || [winfo height $w] < [winfo reqheight $w]
                || $x + [winfo width $w] > $W || $y + [winfo height $w] > $H} {
            incr cut
        }
    }
    return $cut
}
)tcl";

// One "name x y" line; a widget that does not show at all (at a DPI the
// layout was not made for) gets a "name hidden" line instead.
template <class Where>
void print(const std::string& name, Where where) {
    try {
        const spots::Spot s = where();
        std::printf("%s %d %d\n", name.c_str(), s.x, s.y);
    } catch (const std::exception&) {
        std::printf("%s hidden\n", name.c_str());
    }
}

void by_text(const std::string& name, const std::string& top, const std::string& text) {
    print(name, [&] { return spots::by_text(top, text); });
}

// How many widgets of a window are cut off, one "cut name n" line.
void cut(const std::string& name, const std::string& top) {
    std::printf("cut %s %s\n", name.c_str(), tk::call({"::probe_cut", top}).c_str());
}

}  // namespace

int program_main(int, char** argv) {
    try {
        root_dir = platform::to_utf8(std::filesystem::current_path());
        config = platform::join(root_dir, "config.ini");
        embedded::auto_extract();
        tk::init(argv[0]);
        std::printf("dpi %u\n", GetDpiForSystem());
        std::printf("awareness %d\n",
                    int(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext())));
        std::printf("scaling %s\n", tk::call({"tk", "scaling"}).c_str());
        spots::load();
        tk::call({"eval", kProbeProcs});
        tk::call({"wm", "withdraw", "."});
        const std::string m = ".probe";
        tk::call({"toplevel", m});
        tk::call({"wm", "geometry", m, "1280x800+0+0"});
        bookshelf shelf{bookshelf::no_main_t{}};
        shelf.window = m;
        shelf.build_main_window();
        // A first start in a new Wine prefix takes a while to give the
        // window its size; spots are measured only once it has it.
        for (int i = 0; i < 1000 && tk::call({"winfo", "height", m}) != "800"; ++i) {
            tk::call({"update"});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (tk::call({"winfo", "height", m}) != "800") throw std::runtime_error("no 1280x800");
        by_text("open_button", m, "OpenBook");
        by_text("add_button", m, "新增電子書");
        by_text("search_button", m, "快速搜索");
        by_text("browser_button", m, "打開瀏覽器");
        by_text("cache_button", m, "緩存電子書檔案");
        by_text("about_button", m, "關於");
        // The settings button: the leftmost of the buttons without a caption.
        std::optional<spots::Spot> gear;
        for (const auto& b : spots::of_class(m, "Button")) {
            if (tk::call({b, "cget", "-image"}).empty() || !tk::call({b, "cget", "-text"}).empty())
                continue;
            try {
                spots::Spot s = spots::spot(b);
                if (!gear || s.x < gear->x) gear = s;
            } catch (const std::exception&) {
                continue;  // cut off at this DPI
            }
        }
        if (!gear) throw std::runtime_error("no settings button");
        print("settings_button", [&] { return *gear; });
        cut("main", m);

        shelf.book_name_list = {"A", "B", "C"};
        shelf.book_executable_list = {"a", "b", "c"};
        auto before = tk::call_list({"winfo", "children", m});
        shelf.open_book_window();
        std::string ob = spots::newest_top(m, before);
        print("open_row0", [&] { return spots::row(spots::only(ob, "Listbox"), 0); });
        by_text("open_start", ob, "開啟電子書");
        cut("open_book", ob);

        before = tk::call_list({"winfo", "children", m});
        shelf.edit_book();
        std::string eb = spots::newest_top(m, before);
        print("edit_name", [&] { return spots::spot(spots::only(eb, "Text", 0)); });
        print("edit_path", [&] { return spots::spot(spots::only(eb, "Text", 1)); });
        by_text("edit_add", eb, "立即新增!");
        by_text("edit_delete", eb, "刪除電子書");
        for (int i = 0; i < 3; ++i)
            print("edit_row" + std::to_string(i),
                  [&] { return spots::row(spots::only(eb, "Listbox"), i); });
        cut("edit_book", eb);

        before = tk::call_list({"winfo", "children", m});
        shelf.lightweight_search_window();
        std::string qs = spots::newest_top(m, before);
        print("search_entry", [&] { return spots::spot(spots::only(qs, "Entry")); });
        by_text("search_start", qs, "開始搜索");
        by_text("search_add", qs, "添加至設定檔");
        cut("quick_search", qs);

        before = tk::call_list({"winfo", "children", m});
        shelf.cache_book();
        std::string cb = spots::newest_top(m, before);
        by_text("cache_start", cb, "開始緩存");
        cut("cache", cb);

        before = tk::call_list({"winfo", "children", m});
        shelf.settings_window();
        std::string sw = spots::newest_top(m, before);
        by_text("settings_clean", sw, "清理設定檔");
        cut("settings", sw);

        before = tk::call_list({"winfo", "children", m});
        shelf.about_window();
        cut("about", spots::newest_top(m, before));
        std::printf("done\n");
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe: %s\n", e.what());
        std::fflush(stderr);
        std::_Exit(1);
    }
}
