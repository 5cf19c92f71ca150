// What the seam's three files share; nothing outside src/tk/ includes this.
#pragma once

#include <tcl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tk/tk.hpp"

namespace tk::detail {

// calls.cpp
extern Tcl_Interp* g_interp;
extern Tcl_ThreadId g_ui_thread;
// Every entry point that touches the interpreter calls this first.
void need_ui(const std::string& what);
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

// handover.cpp: ::pg_update_trace, traced on `update`.
int update_trace_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]);

}  // namespace tk::detail
