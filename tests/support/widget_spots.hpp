// Where a user would click in a window built in this process: widgets found
// as a user tells them apart, by their text or their kind, and the centre of
// what of them shows. The journeys measure the program's windows this way,
// built under the same display, fonts and screen, so no spot comes from a
// picture.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tk/tk.hpp"

namespace test_support::spots {

// From the top-left corner of the inside of the widget's top-level.
struct Spot {
    int x = 0, y = 0;
};

// The procedures behind the functions below; load() defines them.
inline const char* const kProcs = R"tcl(
proc ::pgtest_by_text {w text} {
    foreach c [winfo children $w] {
        if {![catch {$c cget -text} t] && $t eq $text} { return $c }
        set found [::pgtest_by_text $c $text]
        if {$found ne ""} { return $found }
    }
    return ""
}
proc ::pgtest_by_class {w class} {
    set out {}
    foreach c [winfo children $w] {
        if {[winfo class $c] eq $class} { lappend out $c }
        lappend out {*}[::pgtest_by_class $c $class]
    }
    return $out
}
proc ::pgtest_spot {w {x0 0} {y0 0} {x1 -1} {y1 -1}} {
    update
    if {![winfo viewable $w]} { error "$w does not show" }
    if {$x1 < 0} { set x1 [winfo width $w]; set y1 [winfo height $w] }
    set left [expr {[winfo rootx $w] + $x0}]
    set top [expr {[winfo rooty $w] + $y0}]
    set right [expr {[winfo rootx $w] + $x1}]
    set bottom [expr {[winfo rooty $w] + $y1}]
    # Clipped by every window that holds it, up to its top-level.
    for {set p [winfo parent $w]} {$p ne ""} {set p [winfo parent $p]} {
        set left [expr {max($left, [winfo rootx $p])}]
        set top [expr {max($top, [winfo rooty $p])}]
        set right [expr {min($right, [winfo rootx $p] + [winfo width $p])}]
        set bottom [expr {min($bottom, [winfo rooty $p] + [winfo height $p])}]
        if {[winfo toplevel $p] eq $p} break
    }
    if {$right <= $left || $bottom <= $top} { error "$w does not show" }
    set t [winfo toplevel $w]
    return [list [expr {($left + $right) / 2 - [winfo rootx $t]}] \
                 [expr {($top + $bottom) / 2 - [winfo rooty $t]}]]
}
proc ::pgtest_row {lb i} {
    update
    lassign [$lb bbox 0] x y w h
    lassign [$lb bbox 1] x1 y1
    set pitch [expr {$y1 - $y}]
    set y [expr {$y + $i * $pitch}]
    return [::pgtest_spot $lb $x $y [expr {$x + $w}] [expr {$y + $h}]]
}
)tcl";

inline void load() {
    tk::call({"eval", kProcs});
}

inline Spot as_spot(const std::vector<std::string>& xy) {
    return {std::stoi(xy.at(0)), std::stoi(xy.at(1))};
}

// The centre of what of the widget shows, clipped by the windows that hold it.
inline Spot spot(const std::string& widget) {
    return as_spot(tk::call_list({"::pgtest_spot", widget}));
}

// The centre of row i of a list box (the rows need not hold that many).
inline Spot row(const std::string& listbox, int i) {
    return as_spot(tk::call_list({"::pgtest_row", listbox, std::to_string(i)}));
}

// Every widget of this class inside top, in the order of the widget tree.
inline std::vector<std::string> of_class(const std::string& top, const std::string& cls) {
    return tk::call_list({"::pgtest_by_class", top, cls});
}

inline std::string only(const std::string& top, const std::string& cls, size_t index = 0) {
    auto all = of_class(top, cls);
    if (all.size() <= index) throw tk::Error("no " + cls + " in " + top);
    return all[index];
}

inline Spot by_text(const std::string& top, const std::string& text) {
    std::string w = tk::call({"::pgtest_by_text", top, text});
    if (w.empty()) throw tk::Error("no widget shows " + text);
    return spot(w);
}

// The newest top-level window under main, one not among before.
inline std::string newest_top(const std::string& main, const std::vector<std::string>& before) {
    std::string found;
    for (const auto& c : tk::call_list({"winfo", "children", main}))
        if (tk::call({"winfo", "class", c}) == "Toplevel" &&
            std::find(before.begin(), before.end(), c) == before.end())
            found = c;
    if (found.empty()) throw tk::Error("no new window");
    return found;
}

}  // namespace test_support::spots
