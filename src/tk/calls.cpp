// Calls and variables: the interpreter, commands run as word lists, Tcl
// commands made from C++ callbacks, and global variables and lists.
#include <tk.h>

#include <atomic>
#include <cstdio>
#include <exception>

#include "platform/platform.hpp"
#include "tk/internal.hpp"

namespace tk {

using namespace detail;

namespace detail {

// Null until init has brought up both Tcl and Tk, so a null here also means that the toolkit is
// not running.
Tcl_Interp* g_interp = nullptr;
Tcl_ThreadId g_ui_thread{};

// Does not return: both paths throw, and a missing interpreter is checked first so that it isn't
// mistaken for a call from the wrong thread.
void not_on_ui(const std::string& what) {
    if (!g_interp) throw Error(what + ": the toolkit is not running");
    throw Error(what + ": called off the interface thread");
}

void report(const char* what, const char* where) {
    // Flushing stdout first keeps earlier output ahead of the note when both streams go to the
    // same place.
    std::fflush(stdout);
    std::fprintf(stderr, "Exception in %s: %s\n", where, what);
    std::fflush(stderr);
}

}  // namespace detail

void report_failure(const std::string& text) {
    detail::report(text.c_str());
}

namespace detail {

// Each word reaches Tcl as one finished argument and is not parsed again, so spaces, "$" or
// brackets in it need no quoting. The returned object belongs to the interpreter, and the next
// command may replace it: copy it or take a reference at once.
Tcl_Obj* eval_words(const std::vector<std::string>& words) {
    if (!on_ui_thread())
        not_on_ui("tk::call(" + (words.empty() ? std::string() : words.front()) + ")");
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const auto& w : words) {
        Tcl_Obj* o = Tcl_NewStringObj(w.data(), (int)w.size());
        // Tcl_EvalObjv needs its arguments referenced for the whole call; the matching releases
        // follow it on success and failure alike.
        Tcl_IncrRefCount(o);
        objv.push_back(o);
    }
    int rc = Tcl_EvalObjv(g_interp, (int)objv.size(), objv.data(), TCL_EVAL_GLOBAL);
    for (auto* o : objv) Tcl_DecrRefCount(o);
    if (rc != TCL_OK) {
        // The message is copied before the reset, which invalidates the interpreter's string.
        std::string msg = Tcl_GetStringResult(g_interp);
        Tcl_ResetResult(g_interp);
        throw Error(msg);
    }
    return Tcl_GetObjResult(g_interp);
}

}  // namespace detail

namespace {

std::atomic<unsigned long> g_counter{0};

// Commands and variables draw on the same counter, so a number is not used twice: "::pgcb1" may be
// followed by "::pgv2_rows".
unsigned long next_id() {
    return ++g_counter;
}

struct Wrapped {
    Callback fn;
};

// The command's own name in objv[0] is dropped: "::pgcb3 a b" calls the callback with {"a", "b"}.
int trampoline(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    auto* w = static_cast<Wrapped*>(data);
    std::vector<std::string> args;
    args.reserve(objc > 1 ? objc - 1 : 0);
    for (int i = 1; i < objc; ++i) args.emplace_back(Tcl_GetString(objv[i]));
    // The callback may delete its own command, for instance by destroying the widget that owns it.
    // This hold puts off freeing w until the release below.
    Tcl_Preserve(data);
    // No C++ exception may pass through Tcl's C frames, so both handlers end the failure here with
    // a report.
    try {
        w->fn(args);
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown failure");
    }
    Tcl_Release(data);
    // Failures never reach Tk's background error dialog.
    Tcl_ResetResult(g_interp);
    return TCL_OK;
}

void free_wrapped(char* data) {
    delete reinterpret_cast<Wrapped*>(data);
}
// Frees the callback at once when it isn't running, otherwise at the trampoline's last
// Tcl_Release.
void delete_wrapped(ClientData data) {
    Tcl_EventuallyFree(data, free_wrapped);
}

int bgerror_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    report(objc > 1 ? Tcl_GetString(objv[1]) : "background error");
    return TCL_OK;
}

// The new list has no reference yet; set_list hands it straight to the variable, which takes it.
Tcl_Obj* string_list(const std::vector<std::string>& rows) {
    std::vector<Tcl_Obj*> elems;
    elems.reserve(rows.size());
    for (const auto& r : rows) elems.push_back(Tcl_NewStringObj(r.data(), (int)r.size()));
    return Tcl_NewListObj((int)elems.size(), elems.data());
}

// elems points into obj's own storage, so the caller must keep obj alive until the copy is done.
// Text that isn't a well-formed list, such as one with an unmatched brace, throws.
std::vector<std::string> split_list(Tcl_Obj* obj) {
    int n = 0;
    Tcl_Obj** elems = nullptr;
    if (Tcl_ListObjGetElements(g_interp, obj, &n, &elems) != TCL_OK)
        throw Error(Tcl_GetStringResult(g_interp));
    std::vector<std::string> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        int len = 0;
        const char* s = Tcl_GetStringFromObj(elems[i], &len);
        out.emplace_back(s, len);
    }
    return out;
}

}  // namespace

// The calling thread becomes the interface thread. A repeated call does nothing; a failed one
// leaves g_interp null, so it can be tried again.
void init(const char* argv0) {
    if (g_interp) return;
    Tcl_FindExecutable(argv0);
    Tcl_Interp* in = Tcl_CreateInterp();
    // Must precede Tcl_Init, which uses this variable to find its script library.
    if (auto lib = platform::tcl_library())
        Tcl_SetVar2(in, "tcl_library", nullptr, lib->c_str(), TCL_GLOBAL_ONLY);
    if (Tcl_Init(in) != TCL_OK || Tk_Init(in) != TCL_OK) {
        std::string msg = Tcl_GetStringResult(in);
        Tcl_DeleteInterp(in);
        throw Error(msg);
    }
    // Set before the call at the end, which goes through eval_words and needs the interpreter and
    // the thread in place.
    g_interp = in;
    g_ui_thread = Tcl_GetCurrentThread();
    Tcl_CreateObjCommand(in, "::pg_destroyed", destroyed_cmd, nullptr, nullptr);
    Tcl_CreateObjCommand(in, "::bgerror", bgerror_cmd, nullptr, nullptr);
    // Only the tests call a plain `update`; it still returns while workers stream.
    Tcl_CreateObjCommand(in, "::pg_update_trace", update_trace_cmd, nullptr, nullptr);
    // Entering and leaving must both be traced: update_trace_cmd pushes a deadline on the one and
    // pops it on the other.
    call({"trace", "add", "execution", "::update", "enter leave", "::pg_update_trace"});
}
Tcl_Interp* interp() {
    need_ui("tk::interp");
    return g_interp;
}

std::string call(const std::vector<std::string>& words) {
    Tcl_Obj* r = eval_words(words);
    int len = 0;
    const char* s = Tcl_GetStringFromObj(r, &len);
    return std::string(s, len);
}

std::vector<std::string> call_list(const std::vector<std::string>& words) {
    Tcl_Obj* r = eval_words(words);
    // A failed split writes its error into the interpreter's result, which would otherwise drop
    // the very list being read.
    Tcl_IncrRefCount(r);
    try {
        auto out = split_list(r);
        Tcl_DecrRefCount(r);
        return out;
    } catch (...) {
        Tcl_DecrRefCount(r);
        throw;
    }
}

// With an owner, the name is recorded among that owner's commands; with an empty one, nothing here
// records it and the command stays until it is deleted by name.
std::string command(Callback fn, const std::string& owner) {
    need_ui("tk::command");
    std::string name = "::pgcb" + std::to_string(next_id());
    auto* w = new Wrapped{std::move(fn)};
    Tcl_CreateObjCommand(g_interp, name.c_str(), trampoline, w, delete_wrapped);
    if (!owner.empty()) {
        try {
            owned(owner).commands.push_back(name);
        } catch (...) {
            // Deleting the command also frees w through delete_wrapped, so a separate delete would
            // free it twice.
            Tcl_DeleteCommand(g_interp, name.c_str());
            throw;
        }
    }
    return name;
}

// Only makes the name: the variable itself doesn't exist until something is first stored in it,
// and until then get_var throws.
std::string new_var(const std::string& owner, const std::string& stem) {
    need_ui("tk::new_var");
    std::string name = "::pgv" + std::to_string(next_id()) + "_" + stem;
    if (!owner.empty()) owned(owner).vars.push_back(name);
    return name;
}

void set_var(const std::string& name, const std::string& value) {
    need_ui("tk::set_var");
    Tcl_Obj* v = Tcl_NewStringObj(value.data(), (int)value.size());
    if (!Tcl_SetVar2Ex(g_interp, name.c_str(), nullptr, v, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw Error(Tcl_GetStringResult(g_interp));
}

std::string get_var(const std::string& name) {
    need_ui("tk::get_var");
    Tcl_Obj* v =
        Tcl_GetVar2Ex(g_interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!v) throw Error(Tcl_GetStringResult(g_interp));
    int len = 0;
    const char* s = Tcl_GetStringFromObj(v, &len);
    return std::string(s, len);
}

// Replaces the whole list in one assignment, so a trace on the variable fires once and not per
// row.
void set_list(const std::string& name, const std::vector<std::string>& rows) {
    need_ui("tk::set_list");
    if (!Tcl_SetVar2Ex(g_interp, name.c_str(), nullptr, string_list(rows),
                       TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw Error(Tcl_GetStringResult(g_interp));
}

std::vector<std::string> get_list(const std::string& name) {
    need_ui("tk::get_list");
    Tcl_Obj* v =
        Tcl_GetVar2Ex(g_interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!v) throw Error(Tcl_GetStringResult(g_interp));
    return split_list(v);
}

bool append_list(const std::string& name, const std::vector<std::string>& rows) {
    need_ui("tk::append_list");
    // A missing variable is an ordinary answer here, so no error message is requested; get_list
    // would throw instead.
    if (!Tcl_GetVar2Ex(g_interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY)) return false;
    // Reads, extends and rewrites the whole list: adding 1 row to 1000 copies all 1001, so many
    // rows are better added in one call.
    auto now = get_list(name);
    now.insert(now.end(), rows.begin(), rows.end());
    set_list(name, now);
    return true;
}

void main_loop() {
    need_ui("tk::main_loop");
    // Returns once the last main window is gone.
    Tk_MainLoop();
}

}  // namespace tk
