// The event loop's rules for hand-over tasks: in which waits they may run,
// and the slice they share before input, timers, redraws and idle handlers
// get their turn.
#include <tk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tk/internal.hpp"

namespace tk::detail {
namespace {

constexpr auto kSlice = std::chrono::milliseconds(15);

// The end of the current slice, shared by every drain until the event loop
// has had its turn. A drain that empties the queue early leaves the rest of
// the slice to the next one.
std::optional<ui_clock::time_point> g_slice_end;
// Set while turn_done is registered as an idle handler.
void (*g_after_turn)() = nullptr;

// When each `update` running now (innermost last) has to stop running tasks.
// Without this bound a worker that keeps handing over work would keep
// `update` busy until its stream ends.
std::vector<ui_clock::time_point> g_update_ends;

// An idle handler: it runs once the event loop has served the queued events,
// looked at its event sources, fired due timers and, with the other idle
// handlers, redrawn. Only then may a new slice begin. It runs no task itself
// (so `update idletasks` runs none).
void turn_done(ClientData) {
    g_slice_end.reset();
    auto next = std::exchange(g_after_turn, nullptr);
    next();
}

}  // namespace

// Tk's own internal waits (a window's map wait, a grab's clean-up, selection
// transfers) serve window events alone and hold back all others through a
// restrict procedure. Nothing of ours may run there: a message box opened
// inside a map wait never gets any input.
bool may_run_here(int flags) {
    if (!(flags & TCL_FILE_EVENTS)) return false;
    ClientData arg = nullptr;
    Tk_RestrictProc* prev = Tk_RestrictEvents(nullptr, nullptr, &arg);
    ClientData ignored = nullptr;
    Tk_RestrictEvents(prev, arg, &ignored);
    return prev == nullptr;
}

std::optional<ui_clock::time_point> slice_end(int flags) {
    const auto now = ui_clock::now();
    if (!g_slice_end) g_slice_end = now + kSlice;
    if (!(flags & TCL_DONT_WAIT) || g_update_ends.empty()) return g_slice_end;
    // This update has had its share: its caller gets control back.
    if (now >= g_update_ends.back()) return std::nullopt;
    return std::min(*g_slice_end, g_update_ends.back());
}

void after_turn(void (*next)()) {
    if (g_after_turn) return;
    g_after_turn = next;
    Tcl_DoWhenIdle(turn_done, nullptr);
}

int update_trace_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    const std::string op = objc > 1 ? Tcl_GetString(objv[objc - 1]) : "";
    if (op == "enter")
        g_update_ends.push_back(ui_clock::now() + kSlice);
    else if (op == "leave" && !g_update_ends.empty())
        g_update_ends.pop_back();
    return TCL_OK;
}

}  // namespace tk::detail
