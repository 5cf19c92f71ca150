#include "tk/tk.hpp"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace tk {
namespace {

Tcl_Interp* g_interp = nullptr;
Tcl_ThreadId g_ui_thread{};
std::atomic<unsigned long> g_counter{0};

unsigned long next_id() {
    return ++g_counter;
}

// Every entry point that touches the interpreter calls this first.
void need_ui(const std::string& what) {
    if (!g_interp) throw Error(what + ": the toolkit is not running");
    if (Tcl_GetCurrentThread() != g_ui_thread)
        throw Error(what + ": called off the interface thread");
}

struct Owned {
    std::string tag;
    std::shared_ptr<std::atomic<bool>> alive;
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
void delete_wrapped(ClientData data) {
    Tcl_EventuallyFree(data, free_wrapped);
}

Owned& owned(const std::string& owner);

int destroyed_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) return TCL_OK;
    auto it = g_owned.find(Tcl_GetString(objv[1]));
    if (it == g_owned.end()) return TCL_OK;
    Owned gone = std::move(it->second);
    g_owned.erase(it);
    if (gone.alive) gone.alive->store(false, std::memory_order_release);
    for (const auto& c : gone.commands) Tcl_DeleteCommand(g_interp, c.c_str());
    for (const auto& v : gone.vars) Tcl_UnsetVar(g_interp, v.c_str(), TCL_GLOBAL_ONLY);
    try {
        call({"bind", gone.tag, "<Destroy>", ""});
    } catch (const Error&) {
    }
    gone.held.clear();
    return TCL_OK;
}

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
    tags.insert(tags.begin(), o.tag);
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const auto& t : tags)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(t.c_str(), -1));
    Tcl_Obj* words[3] = {Tcl_NewStringObj("bindtags", -1), Tcl_NewStringObj(owner.c_str(), -1),
                         list};
    for (auto* w : words) Tcl_IncrRefCount(w);
    int rc = Tcl_EvalObjv(g_interp, 3, words, TCL_EVAL_GLOBAL);
    for (auto* w : words) Tcl_DecrRefCount(w);
    if (rc != TCL_OK) throw Error(Tcl_GetStringResult(g_interp));
    call({"bind", o.tag, "<Destroy>", "::pg_destroyed %W"});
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

Tcl_Obj* eval_words(const std::vector<std::string>& words) {
    need_ui("tk::call(" + (words.empty() ? std::string() : words.front()) + ")");
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const auto& w : words) {
        Tcl_Obj* o = Tcl_NewStringObj(w.data(), (int)w.size());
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
    std::atomic<bool> done{false};
    bool sleeping = false;  // guarded by m
    std::mutex m;
    std::condition_variable cv;
};

namespace {

using ui_clock = std::chrono::steady_clock;
constexpr auto kWorkerSpin = std::chrono::microseconds(300);
constexpr auto kUiSpin = std::chrono::microseconds(100);
constexpr auto kDrainSlice = std::chrono::milliseconds(15);

struct Handover {
    std::mutex m;
    std::deque<std::shared_ptr<Task>> tasks;
    std::atomic<size_t> queued{0};
    bool draining = false;  // the interface thread will see new tasks itself
    bool woken = false;     // a wake-up (Tcl event or idle call) is on its way
};
// Never destroyed: workers may still wait in it while the process exits.
Handover& handover() {
    static auto* h = new Handover;
    return *h;
}

// When each `update` running on the interface thread (innermost last) has
// to stop running tasks. Without this bound a worker that keeps handing over
// work would keep `update` busy until its stream ends.
std::vector<ui_clock::time_point> g_update_ends;

int update_trace_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    const std::string op = objc > 1 ? Tcl_GetString(objv[objc - 1]) : "";
    if (op == "enter")
        g_update_ends.push_back(ui_clock::now() + kDrainSlice);
    else if (op == "leave" && !g_update_ends.empty())
        g_update_ends.pop_back();
    return TCL_OK;
}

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

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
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
    std::lock_guard<std::mutex> lock(t.m);
    t.done.store(true, std::memory_order_release);
    if (t.sleeping) t.cv.notify_one();
}

void run(Task& t) {
    try {
        t.fn();
    } catch (...) {
        t.error = std::current_exception();
    }
    // What the closure holds goes here, on the interface thread, not on
    // whichever thread lets the task go last.
    try {
        t.fn = nullptr;
    } catch (...) {
        if (!t.error) t.error = std::current_exception();
    }
    finish(t);
}

int drain_event(Tcl_Event*, int flags);

void wake_ui() {
    auto* ev = reinterpret_cast<Tcl_Event*>(ckalloc(sizeof(Tcl_Event)));
    ev->proc = drain_event;
    ev->nextPtr = nullptr;
    Tcl_ThreadQueueEvent(g_ui_thread, ev, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(g_ui_thread);
}

// After a slice the drain comes back through an idle call, which runs after
// the redraws and everything else the event loop has to do, and which itself
// only queues the next drain: tasks never run from idle calls, so
// `update idletasks` runs none.
void rearm_idle(ClientData) {
    wake_ui();
}

void run_queued(Task& t) {
    Handover& h = handover();
    // While fn runs (a message box runs a nested event loop) other tasks are
    // announced through the event loop again, so they need not wait for it.
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.draining = false;
        if (!h.tasks.empty() && !h.woken) wake = h.woken = true;
    }
    if (wake) wake_ui();
    run(t);
    std::lock_guard<std::mutex> lock(h.m);
    h.draining = true;
}

// Runs queued tasks; false when it ran nothing and the wake-up must stay
// queued for a later pass of the event loop.
bool drain(int flags) {
    Handover& h = handover();
    auto now = ui_clock::now();
    auto slice_end = now + kDrainSlice;
    const bool in_update = (flags & TCL_DONT_WAIT) && !g_update_ends.empty();
    if (in_update) {
        // This update has had its share: the caller's loop gets control back.
        if (now >= g_update_ends.back()) return false;
        slice_end = std::min(slice_end, g_update_ends.back());
    }
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.woken = false;
        h.draining = true;
    }
    for (bool ran = false;; ran = true) {
        if (auto t = take()) {
            run_queued(*t);
            if (ui_clock::now() < slice_end) continue;
            // Step back: new tasks wait for the next wake-up, which comes
            // after the event loop has handled input, timers and redraws, or
            // after this update has returned.
            std::lock_guard<std::mutex> lock(h.m);
            h.draining = false;
            h.woken = true;
            if (in_update)
                wake_ui();
            else
                Tcl_DoWhenIdle(rearm_idle, nullptr);
            return true;
        }
        // Wait a little for the next task, but only after running one.
        auto spin_end = ui_clock::now() + (ran ? kUiSpin : ui_clock::duration::zero());
        while (h.queued.load(std::memory_order_relaxed) == 0 && ui_clock::now() < spin_end)
            cpu_relax();
        std::lock_guard<std::mutex> lock(h.m);
        if (h.tasks.empty()) {
            h.draining = false;
            return true;
        }
    }
}

int drain_event(Tcl_Event*, int flags) {
    // Left in the queue, it is served by the next pass that may run tasks.
    if (!may_run_here(flags)) return 0;
    return drain(flags) ? 1 : 0;
}

// Message boxes, one at a time program-wide. Every request joins one queue;
// a box is shown only while no other is open, and never inside Tk's own
// waits. Tk's boxes on X11 are all one dialog: a box opened inside another
// box's wait would replace it, and the outer call would fail on return.
struct BoxRequest {
    std::vector<std::string> words;
    std::exception_ptr error;
    bool done = false;  // guarded by m
    std::mutex m;
    std::condition_variable cv;
};

struct Boxes {
    std::mutex m;
    std::deque<std::shared_ptr<BoxRequest>> queue;
    bool kicked = false;  // a box_event is on its way
};
Boxes& boxes() {
    static auto* b = new Boxes;
    return *b;
}
bool g_box_open = false;  // interface thread only

int box_event(Tcl_Event*, int flags);

void kick_boxes() {
    Boxes& b = boxes();
    {
        std::lock_guard<std::mutex> lock(b.m);
        if (b.kicked) return;
        b.kicked = true;
    }
    auto* ev = reinterpret_cast<Tcl_Event*>(ckalloc(sizeof(Tcl_Event)));
    ev->proc = box_event;
    ev->nextPtr = nullptr;
    Tcl_ThreadQueueEvent(g_ui_thread, ev, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(g_ui_thread);
}

std::shared_ptr<BoxRequest> next_box() {
    Boxes& b = boxes();
    std::lock_guard<std::mutex> lock(b.m);
    if (b.queue.empty()) return nullptr;
    auto r = std::move(b.queue.front());
    b.queue.pop_front();
    return r;
}

void show(BoxRequest& r) {
    g_box_open = true;
    try {
        eval_words(r.words);
    } catch (...) {
        r.error = std::current_exception();
    }
    g_box_open = false;
    std::lock_guard<std::mutex> lock(r.m);
    r.done = true;
    r.cv.notify_all();
}

// Shows the queued boxes in order, up to and including until (all of them
// without it). Interface thread, no box open.
void serve_boxes(const BoxRequest* until) {
    while (auto r = next_box()) {
        show(*r);
        if (r.get() == until) break;
    }
    bool more;
    {
        std::lock_guard<std::mutex> lock(boxes().m);
        more = !boxes().queue.empty();
    }
    // The rest come from the event loop once the caller has gone on.
    if (more) kick_boxes();
}

int box_event(Tcl_Event*, int flags) {
    if (!may_run_here(flags)) return 0;
    {
        std::lock_guard<std::mutex> lock(boxes().m);
        boxes().kicked = false;
    }
    // An open box's own loop serves the queue when it closes.
    if (!g_box_open) serve_boxes(nullptr);
    return 1;
}

}  // namespace

void init(const char* argv0) {
    if (g_interp) return;
    Tcl_FindExecutable(argv0);
    Tcl_Interp* in = Tcl_CreateInterp();
    if (Tcl_Init(in) != TCL_OK || Tk_Init(in) != TCL_OK) {
        std::string msg = Tcl_GetStringResult(in);
        Tcl_DeleteInterp(in);
        throw Error(msg);
    }
    g_interp = in;
    g_ui_thread = Tcl_GetCurrentThread();
    Tcl_CreateObjCommand(in, "::pg_destroyed", destroyed_cmd, nullptr, nullptr);
    Tcl_CreateObjCommand(in, "::bgerror", bgerror_cmd, nullptr, nullptr);
    Tcl_CreateObjCommand(in, "::pg_update_trace", update_trace_cmd, nullptr, nullptr);
    call({"trace", "add", "execution", "::update", "enter leave", "::pg_update_trace"});
}

bool ready() {
    return g_interp != nullptr;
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

std::string command(Callback fn, const std::string& owner) {
    need_ui("tk::command");
    std::string name = "::pgcb" + std::to_string(next_id());
    auto* w = new Wrapped{std::move(fn)};
    Tcl_CreateObjCommand(g_interp, name.c_str(), trampoline, w, delete_wrapped);
    if (!owner.empty()) {
        try {
            owned(owner).commands.push_back(name);
        } catch (...) {
            Tcl_DeleteCommand(g_interp, name.c_str());
            throw;
        }
    }
    return name;
}

void keep_until_destroyed(const std::string& window, std::shared_ptr<void> held) {
    need_ui("tk::keep_until_destroyed");
    owned(window).held.push_back(std::move(held));
}

Alive watch(const std::string& window) {
    need_ui("tk::watch");
    Alive a;
    if (call({"winfo", "exists", window}) != "1") {
        a.flag_ = std::make_shared<std::atomic<bool>>(false);
        return a;
    }
    Owned& o = owned(window);
    if (!o.alive) o.alive = std::make_shared<std::atomic<bool>>(true);
    a.flag_ = o.alive;
    return a;
}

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
    if (!Tcl_GetVar2Ex(g_interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY)) return false;
    auto now = get_list(name);
    now.insert(now.end(), rows.begin(), rows.end());
    set_list(name, now);
    return true;
}

std::string child(const std::string& parent, const std::string& stem) {
    need_ui("tk::child");
    // Tk keeps every window name it has seen for the life of the process, so
    // a free name is reused rather than a new one made for each window.
    const std::string base = (parent == "." ? "." : parent + ".") + stem;
    for (unsigned long n = 1;; ++n) {
        std::string path = base + std::to_string(n);
        if (!Tk_NameToWindow(g_interp, path.c_str(), Tk_MainWindow(g_interp))) {
            Tcl_ResetResult(g_interp);
            return path;
        }
    }
}

void message_box(Icon icon, const std::string& title, const std::string& text) {
    if (!g_interp) throw Error("tk::message_box: the toolkit is not running");
    const char* name = icon == Icon::info ? "info" : icon == Icon::warning ? "warning" : "error";
    auto r = std::make_shared<BoxRequest>();
    r->words = {"tk_messageBox", "-icon", name, "-title", title, "-message", text, "-type", "ok"};
    {
        std::lock_guard<std::mutex> lock(boxes().m);
        boxes().queue.push_back(r);
    }
    if (on_ui_thread()) {
        // Inside another box's wait this box can only follow it; the open
        // box's loop shows it once that box is closed.
        if (g_box_open) return;
        serve_boxes(r.get());
    } else {
        kick_boxes();
        std::unique_lock<std::mutex> lock(r->m);
        r->cv.wait(lock, [&] { return r->done; });
    }
    if (r->error) std::rethrow_exception(r->error);
}

std::string choose_directory() {
    return call({"tk_chooseDirectory"});
}

void force_focus(const std::string& window) {
    call({"focus", "-force", window});
}

bool exists(const std::string& window) {
    need_ui("tk::exists");
    return call({"winfo", "exists", window}) == "1";
}

Photo Photo::from_rgba(const unsigned char* rgba, int width, int height) {
    need_ui("tk::Photo::from_rgba");
    Photo p;
    p.name_ = call({"image", "create", "photo"});
    Tk_PhotoHandle h = Tk_FindPhoto(g_interp, p.name_.c_str());
    if (!h) throw Error("photo image vanished");
    if (Tk_PhotoSetSize(g_interp, h, width, height) != TCL_OK)
        throw Error(Tcl_GetStringResult(g_interp));
    Tk_PhotoImageBlock block{};
    block.pixelPtr = const_cast<unsigned char*>(rgba);
    block.width = width;
    block.height = height;
    block.pitch = width * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    if (Tk_PhotoPutBlock(g_interp, h, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) !=
        TCL_OK)
        throw Error(Tcl_GetStringResult(g_interp));
    return p;
}

Photo::~Photo() {
    if (name_.empty() || !g_interp) return;
    try {
        if (on_ui_thread())
            call({"image", "delete", name_});
        else
            post([name = name_] { call({"image", "delete", name}); });
    } catch (const Error&) {
    }
}

Photo::Photo(Photo&& other) noexcept : name_(std::move(other.name_)) {
    other.name_.clear();
}

Photo& Photo::operator=(Photo&& other) noexcept {
    if (this != &other) {
        Photo old(std::move(*this));
        name_ = std::move(other.name_);
        other.name_.clear();
    }
    return *this;
}

void main_loop() {
    need_ui("tk::main_loop");
    Tk_MainLoop();
}

bool on_ui_thread() {
    return g_interp && Tcl_GetCurrentThread() == g_ui_thread;
}

Posted post(std::function<void()> fn) {
    Posted p;
    p.task_ = std::make_shared<Task>();
    p.task_->fn = std::move(fn);
    if (on_ui_thread()) {
        run(*p.task_);
        return p;
    }
    if (!g_interp) throw Error("tk::post: the toolkit is not running");
    Handover& h = handover();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.tasks.push_back(p.task_);
        h.queued.fetch_add(1, std::memory_order_relaxed);
        if (!h.draining && !h.woken) wake = h.woken = true;
    }
    if (wake) wake_ui();
    return p;
}

void Posted::wait() {
    if (!task_) throw Error("tk::Posted::wait: nothing was posted");
    Task& t = *task_;
    auto spin_end = ui_clock::now() + kWorkerSpin;
    while (!t.done.load(std::memory_order_acquire) && ui_clock::now() < spin_end) cpu_relax();
    if (!t.done.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(t.m);
        t.sleeping = true;
        t.cv.wait(lock, [&] { return t.done.load(std::memory_order_acquire); });
    }
    if (t.error) std::rethrow_exception(t.error);
}

void on_ui(const std::function<void()>& fn) {
    if (on_ui_thread()) {
        fn();
        return;
    }
    post(fn).wait();
}

void start_worker(const std::string& what, std::function<void()> body) {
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
