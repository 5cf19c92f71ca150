// For the Windows journey: builds each window of the program here, under the
// same Wine, fonts and screen, and prints where a user would click on its
// widgets, one "name x y" line per spot, from the top-left corner of the
// window's inside; first the screen's DPI, the DPI awareness Windows gave it
// (it carries the program's manifest) and Tk's scaling. Run in an empty
// scratch folder; prints "done" at the end.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/bookshelf.hpp"
#include "embedded/assets.hpp"
#include "platform/platform.hpp"
#include "tk/tk.hpp"

namespace {

// The centre of what of a widget shows, clipped by its parents, relative
// to its top-level; or of one row of a list box.
const char* const kSpot = R"tcl(
proc ::probe_spot {w {x0 0} {y0 0} {x1 -1} {y1 -1}} {
    update
    if {$x1 < 0} { set x1 [winfo width $w]; set y1 [winfo height $w] }
    set left [expr {[winfo rootx $w] + $x0}]
    set top [expr {[winfo rooty $w] + $y0}]
    set right [expr {[winfo rootx $w] + $x1}]
    set bottom [expr {[winfo rooty $w] + $y1}]
    for {set p [winfo parent $w]} {$p ne ""} {set p [winfo parent $p]} {
        set left [expr {max($left, [winfo rootx $p])}]
        set top [expr {max($top, [winfo rooty $p])}]
        set right [expr {min($right, [winfo rootx $p] + [winfo width $p])}]
        set bottom [expr {min($bottom, [winfo rooty $p] + [winfo height $p])}]
        if {[winfo toplevel $p] eq $p} break
    }
    set t [winfo toplevel $w]
    return [list [expr {($left + $right) / 2 - [winfo rootx $t]}] \
                 [expr {($top + $bottom) / 2 - [winfo rooty $t]}]]
}
proc ::probe_row {lb i} {
    update
    lassign [$lb bbox 0] x y w h
    lassign [$lb bbox 1] x1 y1
    set y [expr {$y + $i * ($y1 - $y)}]
    return [::probe_spot $lb $x $y [expr {$x + $w}] [expr {$y + $h}]]
}
proc ::probe_find {w test} {
    foreach c [winfo children $w] {
        if {[{*}$test $c]} { lappend ::probe_found $c }
        ::probe_find $c $test
    }
}
proc ::probe_text_is {text c} { expr {![catch {$c cget -text} t] && $t eq $text} }
proc ::probe_class_is {class c} { expr {[winfo class $c] eq $class} }
proc ::probe_all {w args} {
    set ::probe_found {}
    ::probe_find $w $args
    return $::probe_found
}
# The widgets of a window that do not get the size they ask for or reach
# past its edges: what of them the window cuts off.
proc ::probe_cut {t} {
    update
    set cut {}
    set W [winfo width $t]
    set H [winfo height $t]
    foreach w [::probe_all $t ::probe_any] {
        set x [expr {[winfo rootx $w] - [winfo rootx $t]}]
        set y [expr {[winfo rooty $w] - [winfo rooty $t]}]
        if {[winfo width $w] < [winfo reqwidth $w] || [winfo height $w] < [winfo reqheight $w]
                || $x + [winfo width $w] > $W || $y + [winfo height $w] > $H} {
            lappend cut [winfo class $w]
        }
    }
    return [llength $cut]
}
proc ::probe_any {c} { return 1 }
proc tk_chooseDirectory {args} { return {} }
)tcl";

void print(const std::string& name, const std::vector<std::string>& xy) {
    std::printf("%s %s %s\n", name.c_str(), xy.at(0).c_str(), xy.at(1).c_str());
}

std::string first(const std::vector<std::string>& all, const std::string& what) {
    if (all.empty()) throw std::runtime_error("nothing is " + what);
    return all.front();
}

void by_text(const std::string& name, const std::string& top, const std::string& text) {
    print(name, tk::call_list(
                    {"::probe_spot",
                     first(tk::call_list({"::probe_all", top, "::probe_text_is", text}), text)}));
}

std::string of_class(const std::string& top, const std::string& cls, size_t i = 0) {
    auto all = tk::call_list({"::probe_all", top, "::probe_class_is", cls});
    if (all.size() <= i) throw std::runtime_error("no " + cls);
    return all[i];
}

// How many widgets of a window are cut off, one "cut name n" line.
void cut(const std::string& name, const std::string& top) {
    std::printf("cut %s %s\n", name.c_str(), tk::call({"::probe_cut", top}).c_str());
}

std::string newest(const std::string& main, const std::vector<std::string>& before) {
    std::string found;
    for (const auto& c : tk::call_list({"winfo", "children", main}))
        if (tk::call({"winfo", "class", c}) == "Toplevel" &&
            std::find(before.begin(), before.end(), c) == before.end())
            found = c;
    if (found.empty()) throw std::runtime_error("no new window");
    return found;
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
        tk::call({"eval", kSpot});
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
        int best = 1 << 30;
        std::vector<std::string> gear;
        for (const auto& b : tk::call_list({"::probe_all", m, "::probe_class_is", "Button"})) {
            if (tk::call({b, "cget", "-image"}).empty() || !tk::call({b, "cget", "-text"}).empty())
                continue;
            auto xy = tk::call_list({"::probe_spot", b});
            if (std::stoi(xy.at(0)) < best) {
                best = std::stoi(xy[0]);
                gear = xy;
            }
        }
        print("settings_button", gear);
        cut("main", m);

        shelf.book_name_list = {"A", "B", "C"};
        shelf.book_executable_list = {"a", "b", "c"};
        auto before = tk::call_list({"winfo", "children", m});
        shelf.open_book_window();
        std::string ob = newest(m, before);
        print("open_row0", tk::call_list({"::probe_row", of_class(ob, "Listbox"), "0"}));
        by_text("open_start", ob, "開啟電子書");
        cut("open_book", ob);

        before = tk::call_list({"winfo", "children", m});
        shelf.edit_book();
        std::string eb = newest(m, before);
        print("edit_name", tk::call_list({"::probe_spot", of_class(eb, "Text", 0)}));
        print("edit_path", tk::call_list({"::probe_spot", of_class(eb, "Text", 1)}));
        by_text("edit_add", eb, "立即新增!");
        by_text("edit_delete", eb, "刪除電子書");
        for (int i = 0; i < 3; ++i)
            print("edit_row" + std::to_string(i),
                  tk::call_list({"::probe_row", of_class(eb, "Listbox"), std::to_string(i)}));
        cut("edit_book", eb);

        before = tk::call_list({"winfo", "children", m});
        shelf.lightweight_search_window();
        std::string qs = newest(m, before);
        print("search_entry", tk::call_list({"::probe_spot", of_class(qs, "Entry")}));
        by_text("search_start", qs, "開始搜索");
        by_text("search_add", qs, "添加至設定檔");
        cut("quick_search", qs);

        before = tk::call_list({"winfo", "children", m});
        shelf.cache_book();
        std::string cb = newest(m, before);
        by_text("cache_start", cb, "開始緩存");
        cut("cache", cb);

        before = tk::call_list({"winfo", "children", m});
        shelf.settings_window();
        std::string sw = newest(m, before);
        by_text("settings_clean", sw, "清理設定檔");
        cut("settings", sw);

        before = tk::call_list({"winfo", "children", m});
        shelf.about_window();
        cut("about", newest(m, before));
        std::printf("done\n");
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe: %s\n", e.what());
        std::fflush(stderr);
        std::_Exit(1);
    }
}
