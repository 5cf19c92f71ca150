// What the seam's files share; nothing outside src/tk/ includes this.
#pragma once

#include <tcl.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk/tk.hpp"

namespace tk::detail {

// calls.cpp
extern Tcl_Interp* g_interp;
extern Tcl_ThreadId g_ui_thread;
// Every entry point that touches the interpreter calls need_ui first; the
// text naming it is made only when the call fails.
[[noreturn]] void not_on_ui(const std::string& what);
inline void need_ui(const char* what) {
    if (!on_ui_thread()) not_on_ui(what);
}
// Writes a failure that nothing above can take to standard error.
void report(const char* what, const char* where = "Tk callback");
// Runs words as one command; the result stays the interpreter's.
Tcl_Obj* eval_words(const std::vector<std::string>& words);

// windows.cpp: what a window owns, freed when it is destroyed.
struct Owned {
    std::string tag;
    std::shared_ptr<std::atomic<bool>> alive;
    std::vector<std::string> commands;
    std::vector<std::string> vars;
    std::vector<std::shared_ptr<void>> held;
};
Owned& owned(const std::string& owner);
// ::pg_destroyed, bound to <Destroy> of every window that owns something.
int destroyed_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]);

// handover.cpp
// Hands a task to the interface thread and waits until the task has called
// its Done (on the interface thread, with its failure if any), which may be
// long after it returned; a failure given there is rethrown here. Workers
// only.
using Done = std::function<void(std::exception_ptr)>;
void post_until_done(std::function<void(Done)> fn);
// Queues fn for the event loop, also from the interface thread.
void post_to_loop(std::function<void()> fn);

// event_loop.cpp: when hand-over tasks may run, and for how long.
using ui_clock = std::chrono::steady_clock;
// False inside Tk's own restricted waits and in passes that serve no file
// events (`update idletasks`).
bool may_run_here(int flags);
// When a drain in a pass with these flags must stop running tasks; nothing
// when this pass may run none (its `update` has had its share).
std::optional<ui_clock::time_point> slice_end(int flags);
// Ends the slice once the event loop has had its turn (queued events, event
// sources, due timers, redraws and other idle handlers), then calls next.
// Asked again before then, it does nothing.
void after_turn(void (*next)());
// ::pg_update_trace, traced on `update`: an `update` runs tasks for one
// slice at most, then returns.
int update_trace_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]);

}  // namespace tk::detail
