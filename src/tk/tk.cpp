/*
 * Runs a Tcl/Tk interpreter on one thread and lets other threads hand work to it. Commands go in
 * as word lists through eval_words, which turns Tcl errors into exceptions; C++ callbacks come
 * back through trampoline, which stops exceptions before they reach Tcl. Commands, variables and
 * objects tied to a window are recorded under its path and released when its <Destroy> binding
 * fires. Workers queue tasks with post, and drain runs them from the event loop in short slices.
 * init has to succeed first, and the thread that ran it is the one that may touch the interpreter.
 */
#include "tk/tk.hpp"

#include <tcl.h>
#include <tk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "platform/platform.hpp"

namespace tk {
namespace {

// Set at the end of a successful init; several functions test it to learn whether the toolkit is
// running.
Tcl_Interp* g_interp = nullptr;
Tcl_ThreadId g_ui_thread{};
std::atomic<unsigned long> g_counter{0};

unsigned long next_id() {
    return ++g_counter;
}

// What goes away with one window. tag is the extra bind tag that carries the <Destroy> binding;
// held keeps C++ objects alive as long as the window.
struct Owned {
    std::string tag;
    std::vector<std::string> commands;
    std::vector<std::string> vars;
    std::vector<std::shared_ptr<void>> held;
};
std::map<std::string, Owned> g_owned;

void report(const char* what, const char* where = "Tk callback") {
    std::fflush(stdout);
    std::fprintf(stderr, "Exception in %s: %s\n", where, what);
    std::fflush(stderr);
}

struct Wrapped {
    Callback fn;
};

// args are copies, so fn can run further commands without disturbing them. The callback may also
// destroy the window that owns this very command; the preserve and release pair delays the
// deletion of w until fn has returned.
int trampoline(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    auto* w = static_cast<Wrapped*>(data);
    std::vector<std::string> args;
    args.reserve(objc > 1 ? objc - 1 : 0);
    for (int i = 1; i < objc; ++i) args.emplace_back(Tcl_GetString(objv[i]));
    Tcl_Preserve(data);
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
// Tcl calls this when the command is deleted. The wrapper is freed at once unless a trampoline
// call still holds it.
void delete_wrapped(ClientData data) {
    Tcl_EventuallyFree(data, free_wrapped);
}

Owned& owned(const std::string& owner);

// Serves the <Destroy> binding, with the window's path as its argument. A path with no record is
// ignored, so a second call for the same window does nothing.
int destroyed_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) return TCL_OK;
    auto it = g_owned.find(Tcl_GetString(objv[1]));
    if (it == g_owned.end()) return TCL_OK;
    // The record leaves the map before anything is released, because what follows can run code
    // that calls owned or destroys other windows. The path is then free for a new window with a
    // record of its own.
    Owned gone = std::move(it->second);
    g_owned.erase(it);
    for (const auto& c : gone.commands) Tcl_DeleteCommand(g_interp, c.c_str());
    for (const auto& v : gone.vars) Tcl_UnsetVar(g_interp, v.c_str(), TCL_GLOBAL_ONLY);
    try {
        call({"bind", gone.tag, "<Destroy>", ""});
    } catch (const Error&) {
    }
    // Held objects go last, once the window's commands can no longer be called.
    gone.held.clear();
    return TCL_OK;
}

// Tcl calls bgerror with the message of an error that no caller could take; defining it here sends
// that message to standard error.
int bgerror_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    report(objc > 1 ? Tcl_GetString(objv[1]) : "background error");
    return TCL_OK;
}

Owned& owned(const std::string& owner) {
    auto it = g_owned.find(owner);
    if (it != g_owned.end()) return it->second;
    Owned o;
    // Tk keeps the name of every bind tag for good: derive it from the path,
    // which is reused, instead of making a new one per window.
    o.tag = "pgown" + owner;
    // A bind tag of the window alone: its <Destroy> fires once, not for children.
    auto tags = call_list({"bindtags", owner});
    // Put in front, so the clean-up runs before the window's other bindings: for .w1 the tags
    // become pgown.w1, .w1 and the rest.
    tags.insert(tags.begin(), o.tag);
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const auto& t : tags)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(t.c_str(), -1));
    // Built by hand because the last argument is a list object: Tcl keeps each tag as one element,
    // even if it contains spaces.
    Tcl_Obj* words[3] = {Tcl_NewStringObj("bindtags", -1), Tcl_NewStringObj(owner.c_str(), -1),
                         list};
    for (auto* w : words) Tcl_IncrRefCount(w);
    int rc = Tcl_EvalObjv(g_interp, 3, words, TCL_EVAL_GLOBAL);
    for (auto* w : words) Tcl_DecrRefCount(w);
    if (rc != TCL_OK) throw Error(Tcl_GetStringResult(g_interp));
    call({"bind", o.tag, "<Destroy>", "::pg_destroyed %W"});
    // Recorded only after the tag and its binding are in place, so a failure, such as a window
    // that does not exist, leaves no record behind. References into a std::map stay valid while
    // other windows are added.
    return g_owned.emplace(owner, std::move(o)).first->second;
}

Tcl_Obj* string_list(const std::vector<std::string>& rows) {
    std::vector<Tcl_Obj*> elems;
    elems.reserve(rows.size());
    for (const auto& r : rows) elems.push_back(Tcl_NewStringObj(r.data(), (int)r.size()));
    return Tcl_NewListObj((int)elems.size(), elems.data());
}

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

// Has to run on the thread that ran init, as a Tcl interpreter belongs to the thread that created
// it. The words are not parsed as a script, so brackets, dollar signs and spaces need no quoting.
// The result is only borrowed from the interpreter.
Tcl_Obj* eval_words(const std::vector<std::string>& words) {
    if (!g_interp) throw Error("the toolkit is not running");
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const auto& w : words) {
        Tcl_Obj* o = Tcl_NewStringObj(w.data(), (int)w.size());
        // A reference of our own keeps each argument alive until the command has returned,
        // whatever the command does with it.
        Tcl_IncrRefCount(o);
        objv.push_back(o);
    }
    int rc = Tcl_EvalObjv(g_interp, (int)objv.size(), objv.data(), TCL_EVAL_GLOBAL);
    for (auto* o : objv) Tcl_DecrRefCount(o);
    if (rc != TCL_OK) {
        std::string msg = Tcl_GetStringResult(g_interp);
        Tcl_ResetResult(g_interp);
        throw Error(msg);
    }
    return Tcl_GetObjResult(g_interp);
}

}  // namespace

void init(const char* argv0) {
    if (g_interp) return;
    Tcl_FindExecutable(argv0);
    Tcl_Interp* in = Tcl_CreateInterp();
    // Tcl_Init reads this variable to find its scripts, so setting it later would have no effect
    // on start-up.
    if (auto lib = platform::tcl_library())
        Tcl_SetVar2(in, "tcl_library", nullptr, lib->c_str(), TCL_GLOBAL_ONLY);
    if (Tcl_Init(in) != TCL_OK || Tk_Init(in) != TCL_OK) {
        std::string msg = Tcl_GetStringResult(in);
        Tcl_DeleteInterp(in);
        throw Error(msg);
    }
    g_interp = in;
    g_ui_thread = Tcl_GetCurrentThread();
    Tcl_CreateObjCommand(in, "::pg_destroyed", destroyed_cmd, nullptr, nullptr);
    Tcl_CreateObjCommand(in, "::bgerror", bgerror_cmd, nullptr, nullptr);
}

bool ready() {
    return g_interp != nullptr;
}
Tcl_Interp* interp() {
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
    // Held across split_list, whose error message would replace the interpreter's result and could
    // free the list under it.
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

// Returns a command name that can be put into a widget option or a binding. Without an owner the
// command stays until something deletes it by name; with one it goes when the window is destroyed.
std::string command(Callback fn, const std::string& owner) {
    std::string name = "::pgcb" + std::to_string(next_id());
    auto* w = new Wrapped{std::move(fn)};
    Tcl_CreateObjCommand(g_interp, name.c_str(), trampoline, w, delete_wrapped);
    if (!owner.empty()) {
        try {
            owned(owner).commands.push_back(name);
        } catch (...) {
            // Without its entry in the record nothing would remove the command later; deleting it
            // here also frees w.
            Tcl_DeleteCommand(g_interp, name.c_str());
            throw;
        }
    }
    return name;
}

void keep_until_destroyed(const std::string& window, std::shared_ptr<void> held) {
    owned(window).held.push_back(std::move(held));
}

std::string new_var(const std::string& owner, const std::string& stem) {
    std::string name = "::pgv" + std::to_string(next_id()) + "_" + stem;
    if (!owner.empty()) owned(owner).vars.push_back(name);
    return name;
}

void set_var(const std::string& name, const std::string& value) {
    Tcl_Obj* v = Tcl_NewStringObj(value.data(), (int)value.size());
    if (!Tcl_SetVar2Ex(g_interp, name.c_str(), nullptr, v, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw Error(Tcl_GetStringResult(g_interp));
}

std::string get_var(const std::string& name) {
    Tcl_Obj* v =
        Tcl_GetVar2Ex(g_interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!v) throw Error(Tcl_GetStringResult(g_interp));
    int len = 0;
    const char* s = Tcl_GetStringFromObj(v, &len);
    return std::string(s, len);
}

void set_list(const std::string& name, const std::vector<std::string>& rows) {
    if (!Tcl_SetVar2Ex(g_interp, name.c_str(), nullptr, string_list(rows),
                       TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw Error(Tcl_GetStringResult(g_interp));
}

std::vector<std::string> get_list(const std::string& name) {
    Tcl_Obj* v =
        Tcl_GetVar2Ex(g_interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!v) throw Error(Tcl_GetStringResult(g_interp));
    return split_list(v);
}

bool append_list(const std::string& name, const std::vector<std::string>& rows) {
    // Asked without TCL_LEAVE_ERR_MSG, since a missing variable is an expected answer here and not
    // a failure.
    if (!Tcl_GetVar2Ex(g_interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY)) return false;
    auto now = get_list(name);
    now.insert(now.end(), rows.begin(), rows.end());
    set_list(name, now);
    return true;
}

std::string child(const std::string& parent, const std::string& stem) {
    // Tk keeps every window name it has seen for the life of the process, so
    // a free name is reused rather than a new one made for each window.
    const std::string base = (parent == "." ? "." : parent + ".") + stem;
    // Tries 1, 2, 3 and so on until no window has the name: with parent ".", stem "dlg" and an
    // existing .dlg1, the result is .dlg2. The name is not reserved, so a second call before the
    // window is created returns the same one.
    for (unsigned long n = 1;; ++n) {
        std::string path = base + std::to_string(n);
        if (!Tk_NameToWindow(g_interp, path.c_str(), Tk_MainWindow(g_interp))) {
            // A failed lookup leaves an error message in the interpreter, though here it is the
            // wanted outcome.
            Tcl_ResetResult(g_interp);
            return path;
        }
    }
}

// Returns only after the box is closed. Its nested event loop keeps serving events, so callbacks
// and queued tasks may run before then.
void message_box(Icon icon, const std::string& title, const std::string& text) {
    const char* name = icon == Icon::info ? "info" : icon == Icon::warning ? "warning" : "error";
    call({"tk_messageBox", "-icon", name, "-title", title, "-message", text, "-type", "ok"});
}

// Gives an empty string when the user cancels.
std::string choose_directory() {
    return call({"tk_chooseDirectory"});
}

void force_focus(const std::string& window) {
    call({"focus", "-force", window});
}

bool exists(const std::string& window) {
    return g_interp && call({"winfo", "exists", window}) == "1";
}

// Expects width * height * 4 bytes, rows packed without padding. Tk copies the pixels, so the
// caller's buffer need only last for the call, and the const_cast is there just to fit the field's
// type.
Photo Photo::from_rgba(const unsigned char* rgba, int width, int height) {
    Photo p;
    // From here p owns the image, so its destructor deletes it if a later step throws.
    p.name_ = call({"image", "create", "photo"});
    Tk_PhotoHandle h = Tk_FindPhoto(g_interp, p.name_.c_str());
    if (!h) throw Error("photo image vanished");
    if (Tk_PhotoSetSize(g_interp, h, width, height) != TCL_OK)
        throw Error(Tcl_GetStringResult(g_interp));
    Tk_PhotoImageBlock block{};
    block.pixelPtr = const_cast<unsigned char*>(rgba);
    block.width = width;
    block.height = height;
    // Bytes from one row to the next: a width of 10 gives 40.
    block.pitch = width * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    // TK_PHOTO_COMPOSITE_SET stores the alpha values as given instead of blending with what the
    // image held.
    if (Tk_PhotoPutBlock(g_interp, h, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) !=
        TCL_OK)
        throw Error(Tcl_GetStringResult(g_interp));
    return p;
}

// An empty name means that there is nothing to delete. Tcl errors are swallowed because an
// exception leaving a destructor would end the program.
Photo::~Photo() {
    if (!name_.empty() && g_interp) {
        try {
            call({"image", "delete", name_});
        } catch (const Error&) {
        }
    }
}

Photo::Photo(Photo&& other) noexcept : name_(std::move(other.name_)) {
    // A moved-from string need not be empty; a name left behind would make both objects delete the
    // same image.
    other.name_.clear();
}

Photo& Photo::operator=(Photo&& other) noexcept {
    if (this != &other) {
        // old takes over the present image and deletes it at the end of this block, after the new
        // name has been stored. Without the self-check, assigning an object to itself would delete
        // its own image.
        Photo old(std::move(*this));
        name_ = std::move(other.name_);
        other.name_.clear();
    }
    return *this;
}

void main_loop() {
    Tk_MainLoop();
}

bool on_ui_thread() {
    return g_interp && Tcl_GetCurrentThread() == g_ui_thread;
}

// The hand-over from workers to the interface thread. A worker queues its
// task and, when it needs the result, waits; the interface thread runs tasks
// in the order queued. Waking the interface thread through Tcl's notifier
// costs tens of microseconds, so once awake it keeps running tasks as long as
// they come close together, and a waiting worker spins briefly before it
// sleeps. Every so often the drain steps back so that the event loop can
// handle input, timers and redraws.
struct Task {
    std::function<void()> fn;
    std::exception_ptr error;
    // Stored after error has been written, so a waiter that sees true can read error without the
    // lock.
    std::atomic<bool> done{false};
    bool sleeping = false;  // guarded by m
    std::mutex m;
    std::condition_variable cv;
};

namespace {

using ui_clock = std::chrono::steady_clock;
constexpr auto kWorkerSpin = std::chrono::microseconds(300);
constexpr auto kUiSpin = std::chrono::microseconds(100);
// Checked between tasks only, so one long task can overrun it.
constexpr auto kDrainSlice = std::chrono::milliseconds(15);

struct Handover {
    std::mutex m;
    std::deque<std::shared_ptr<Task>> tasks;
    // Follows tasks.size(), so that drain can poll for work without taking the lock.
    std::atomic<size_t> queued{0};
    bool draining = false;  // the interface thread will see new tasks itself
    bool woken = false;     // a wake-up (Tcl event or idle call) is on its way
};
// Never destroyed: workers may still wait in it while the process exits.
Handover& handover() {
    static auto* h = new Handover;
    return *h;
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    // Tells the processor that this is a spin loop. On other architectures the function is empty
    // and the loop simply polls.
    __builtin_ia32_pause();
#endif
}

std::shared_ptr<Task> take() {
    Handover& h = handover();
    std::lock_guard<std::mutex> lock(h.m);
    if (h.tasks.empty()) return nullptr;
    auto t = std::move(h.tasks.front());
    h.tasks.pop_front();
    h.queued.fetch_sub(1, std::memory_order_relaxed);
    return t;
}

void finish(Task& t) {
    // With the lock held, a waiter has either not yet tested done, and will find it true, or is
    // already asleep with sleeping set, and gets the notification.
    std::lock_guard<std::mutex> lock(t.m);
    t.done.store(true, std::memory_order_release);
    if (t.sleeping) t.cv.notify_one();
}

// No exception leaves this function, because its callers in the event loop are called from C code.
// The failure is stored for wait, and finish runs either way so that no waiter is left hanging.
void run(Task& t) {
    try {
        t.fn();
    } catch (...) {
        t.error = std::current_exception();
    }
    finish(t);
}

void drain_idle(ClientData);
int drain_event(Tcl_Event*, int);

void wake_ui() {
    // Has to come from ckalloc: Tcl takes over the event and frees it with its own allocator once
    // it has been handled.
    auto* ev = reinterpret_cast<Tcl_Event*>(ckalloc(sizeof(Tcl_Event)));
    ev->proc = drain_event;
    ev->nextPtr = nullptr;
    Tcl_ThreadQueueEvent(g_ui_thread, ev, TCL_QUEUE_TAIL);
    // Queueing alone does not wake a thread that is blocked in the notifier.
    Tcl_ThreadAlert(g_ui_thread);
}

void run_queued(Task& t) {
    Handover& h = handover();
    // While fn runs (a message box runs a nested event loop) other tasks are
    // announced through the event loop again, so they need not wait for it.
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.draining = false;
        // If A opens a box while B and C are queued, this sends one event, and the box's own loop
        // then runs B and C.
        if (!h.tasks.empty() && !h.woken) wake = h.woken = true;
    }
    if (wake) wake_ui();
    run(t);
    std::lock_guard<std::mutex> lock(h.m);
    // Back in drain's loop, which picks up new tasks without an event.
    h.draining = true;
}

void drain() {
    Handover& h = handover();
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.woken = false;
        h.draining = true;
    }
    auto slice_end = ui_clock::now() + kDrainSlice;
    for (bool ran = false;; ran = true) {
        if (auto t = take()) {
            run_queued(*t);
            // With tasks of 4 ms each, the checks at about 4, 8 and 12 ms go on and the one at
            // about 16 ms steps back.
            if (ui_clock::now() < slice_end) continue;
            // Step back until the event loop has handled input, timers and
            // redraws: a queued Tcl event would come before all of them, so
            // new tasks wait for the idle call instead.
            std::lock_guard<std::mutex> lock(h.m);
            h.draining = false;
            // Counts the idle call as the wake-up, so that post does not queue an event in the
            // meantime.
            h.woken = true;
            Tcl_DoWhenIdle(drain_idle, nullptr);
            return;
        }
        // Wait a little for the next task, but only after running one.
        auto spin_end = ui_clock::now() + (ran ? kUiSpin : ui_clock::duration::zero());
        while (h.queued.load(std::memory_order_relaxed) == 0 && ui_clock::now() < spin_end)
            cpu_relax();
        std::lock_guard<std::mutex> lock(h.m);
        // Looked at again under the lock that post takes: a task that arrived after the spin is
        // run by another round, and one that comes later finds draining false and sends its own
        // wake-up.
        if (h.tasks.empty()) {
            h.draining = false;
            return;
        }
    }
}

void drain_idle(ClientData) {
    drain();
}

int drain_event(Tcl_Event*, int) {
    drain();
    // Tells Tcl that the event has been handled and can be removed.
    return 1;
}

}  // namespace

// On the interface thread fn runs at once, ahead of tasks already queued, and is finished when
// post returns. From elsewhere it is queued; the queue shares ownership of the task, so the caller
// may drop the result without waiting. A failure is then seen by nobody, as only wait hands it on.
Posted post(std::function<void()> fn) {
    Posted p;
    p.task_ = std::make_shared<Task>();
    p.task_->fn = std::move(fn);
    if (on_ui_thread()) {
        run(*p.task_);
        return p;
    }
    if (!g_interp) throw Error("the toolkit is not running");
    Handover& h = handover();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.tasks.push_back(p.task_);
        h.queued.fetch_add(1, std::memory_order_relaxed);
        // One wake-up covers every task queued before it is served: five quick posts to an idle
        // interface thread send one event.
        if (!h.draining && !h.woken) wake = h.woken = true;
    }
    if (wake) wake_ui();
    return p;
}

void Posted::wait() {
    Task& t = *task_;
    auto spin_end = ui_clock::now() + kWorkerSpin;
    while (!t.done.load(std::memory_order_acquire) && ui_clock::now() < spin_end) cpu_relax();
    if (!t.done.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(t.m);
        t.sleeping = true;
        // The condition is tested before sleeping, so a task that finished just after the spin is
        // not missed.
        t.cv.wait(lock, [&] { return t.done.load(std::memory_order_acquire); });
    }
    // The task's exception surfaces here, on the waiting thread.
    if (t.error) std::rethrow_exception(t.error);
}

// Returns after fn has finished on either path, so fn may refer to the caller's local variables.
void on_ui(const std::function<void()>& fn) {
    if (on_ui_thread()) {
        fn();
        return;
    }
    post(fn).wait();
}

void start_worker(const std::string& what, std::function<void()> body) {
    // what and body are stored in the thread's own closure because the detached thread outlives
    // this call. An exception that escaped it would end the whole program, so failures are
    // reported instead.
    std::thread([what, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& e) {
            report(e.what(), what.c_str());
        } catch (...) {
            report("unknown failure", what.c_str());
        }
    }).detach();
}

}  // namespace tk
