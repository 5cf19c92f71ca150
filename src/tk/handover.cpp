// The hand-over from workers to the interface thread: tasks posted and
// waited on, and the program-wide queue of message boxes, which uses the
// same wake-ups and the same rule about where they may run.
#include <tk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/platform.hpp"
#include "tk/internal.hpp"

namespace tk {

using namespace detail;
namespace {

// The hand-over from workers to the interface thread. A worker queues its
// task and, when it needs the result, waits; the interface thread runs tasks
// in the order queued. Waking the interface thread through Tcl's notifier
// costs tens of microseconds, so once awake it keeps running tasks as long as
// they come close together, and a waiting worker spins briefly before it
// sleeps (where there is a second CPU for the other side to run on). Tasks
// run in slices: once a slice is used up, no task runs until the event loop
// has handled input, timers, redraws and idle handlers.
struct Task {
    std::function<void()> fn;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    bool sleeping = false;  // guarded by m
    std::mutex m;
    std::condition_variable cv;
};

using ui_clock = std::chrono::steady_clock;
constexpr auto kWorkerSpin = std::chrono::microseconds(300);
constexpr auto kUiSpin = std::chrono::microseconds(100);
constexpr auto kDrainSlice = std::chrono::milliseconds(15);

struct Handover {
    std::mutex m;
    std::deque<std::shared_ptr<Task>> tasks;
    std::atomic<size_t> queued{0};
    bool draining = false;  // the interface thread will see new tasks itself
    bool woken = false;     // a drain event is on its way
    bool resting = false;   // the slice is used up: the event loop's turn first
};
// Never destroyed: workers may still wait in it while the process exits.
Handover& handover() {
    static auto* h = new Handover;
    return *h;
}

// Spinning only pays while the other side runs on a CPU of its own; on one
// CPU it only keeps that side from running.
bool spin_pays() {
    static const bool pays = platform::usable_cpus() > 1;
    return pays;
}

// When each `update` running on the interface thread (innermost last) has
// to stop running tasks. Without this bound a worker that keeps handing over
// work would keep `update` busy until its stream ends.
std::vector<ui_clock::time_point> g_update_ends;

// The end of the current slice, shared by every drain until the event loop
// has had its turn (interface thread only). A drain that empties the queue
// early leaves the rest of the slice to the next one.
std::optional<ui_clock::time_point> g_slice_end;
bool g_turn_pending = false;  // turn_done is registered as an idle handler

}  // namespace

namespace detail {

int update_trace_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    const std::string op = objc > 1 ? Tcl_GetString(objv[objc - 1]) : "";
    if (op == "enter")
        g_update_ends.push_back(ui_clock::now() + kDrainSlice);
    else if (op == "leave" && !g_update_ends.empty())
        g_update_ends.pop_back();
    return TCL_OK;
}

}  // namespace detail

namespace {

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

// Queues proc as an event of the interface thread and wakes it.
void queue_event(Tcl_EventProc* proc) {
    auto* ev = reinterpret_cast<Tcl_Event*>(ckalloc(sizeof(Tcl_Event)));
    ev->proc = proc;
    ev->nextPtr = nullptr;
    Tcl_ThreadQueueEvent(g_ui_thread, ev, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(g_ui_thread);
}

void wake_ui() {
    queue_event(drain_event);
}

// An idle handler: it runs once the event loop has served the queued events,
// looked at its event sources, fired due timers and, with the other idle
// handlers, redrawn. Only then may a new slice begin. It runs no task itself
// (so `update idletasks` runs none): it queues the next drain.
void turn_done(ClientData) {
    g_turn_pending = false;
    g_slice_end.reset();
    Handover& h = handover();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(h.m);
        if (h.resting) {
            h.resting = false;
            wake = h.woken = true;
        }
    }
    if (wake) wake_ui();
}

void wait_for_turn() {
    if (g_turn_pending) return;
    g_turn_pending = true;
    Tcl_DoWhenIdle(turn_done, nullptr);
}

// Runs one task; false when the slice ended meanwhile (inside a nested loop).
bool run_queued(Task& t) {
    Handover& h = handover();
    // While fn runs (a message box runs a nested event loop) other tasks are
    // announced through the event loop again, so they need not wait for it.
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.draining = false;
        if (!h.tasks.empty() && !h.woken && !h.resting) wake = h.woken = true;
    }
    if (wake) wake_ui();
    run(t);
    std::lock_guard<std::mutex> lock(h.m);
    h.draining = !h.resting;
    return h.draining;
}

// The slice is used up: tasks wait until the event loop has had its turn.
void rest() {
    Handover& h = handover();
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.draining = false;
        h.resting = true;
    }
    wait_for_turn();
}

// Runs queued tasks; false when it ran nothing and the wake-up must stay
// queued for a later pass of the event loop.
bool drain(int flags) {
    Handover& h = handover();
    const auto now = ui_clock::now();
    if (!g_slice_end) g_slice_end = now + kDrainSlice;
    auto slice_end = *g_slice_end;
    const bool in_update = (flags & TCL_DONT_WAIT) && !g_update_ends.empty();
    if (in_update) {
        // This update has had its share: the caller's loop gets control back.
        if (now >= g_update_ends.back()) {
            std::lock_guard<std::mutex> lock(h.m);
            h.woken = true;
            return false;
        }
        slice_end = std::min(slice_end, g_update_ends.back());
    }
    if (now >= slice_end) {
        rest();
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.draining = true;
    }
    for (bool ran = false;; ran = true) {
        if (auto t = take()) {
            if (run_queued(*t) && ui_clock::now() < slice_end) continue;
            rest();
            return true;
        }
        // Wait a little for the next task, but only after running one.
        if (ran && spin_pays()) {
            const auto spin_end = ui_clock::now() + kUiSpin;
            while (h.queued.load(std::memory_order_relaxed) == 0 && ui_clock::now() < spin_end)
                cpu_relax();
        }
        std::lock_guard<std::mutex> lock(h.m);
        if (h.tasks.empty()) {
            h.draining = false;
            // The rest of the slice is the next drain's, until the loop is idle.
            wait_for_turn();
            return true;
        }
    }
}

int drain_event(Tcl_Event*, int flags) {
    // Left in the queue, it is served by the next pass that may run tasks.
    if (!may_run_here(flags)) return 0;
    Handover& h = handover();
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.woken = false;
        // Queued before the slice ran out: the idle handler brings the next.
        if (h.resting) return 1;
    }
    return drain(flags) ? 1 : 0;
}

// Message boxes, one at a time program-wide. Every request joins one queue;
// a box is shown only while no other is open, and never inside Tk's own
// waits. Tk's boxes on X11 are all one dialog: a box opened inside another
// box's wait would replace it, and the outer call would fail on return.
struct BoxRequest {
    std::vector<std::string> words;
    std::exception_ptr error;
    bool waited_for = true;  // false: its caller has gone on
    bool done = false;       // guarded by m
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
    queue_event(box_event);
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
    // Nobody takes this box's failure: it goes where an unhandled one goes.
    if (r.error && !r.waited_for) {
        try {
            std::rethrow_exception(std::exchange(r.error, nullptr));
        } catch (const std::exception& e) {
            report(e.what());
        } catch (...) {
            report("unknown failure");
        }
    }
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

void message_box(Icon icon, const std::string& title, const std::string& text) {
    if (!g_interp) throw Error("tk::message_box: the toolkit is not running");
    const char* name = icon == Icon::info ? "info" : icon == Icon::warning ? "warning" : "error";
    auto r = std::make_shared<BoxRequest>();
    r->words = {"tk_messageBox", "-icon", name, "-title", title, "-message", text, "-type", "ok"};
    // Inside another box's wait this box can only follow it: the open box's
    // loop shows it once that box is closed, and its caller, whose frame
    // lies above that wait, goes on meanwhile.
    const bool behind_open_box = on_ui_thread() && g_box_open;
    r->waited_for = !behind_open_box;
    {
        std::lock_guard<std::mutex> lock(boxes().m);
        boxes().queue.push_back(r);
    }
    if (behind_open_box) return;
    if (on_ui_thread()) {
        serve_boxes(r.get());
    } else {
        kick_boxes();
        std::unique_lock<std::mutex> lock(r->m);
        r->cv.wait(lock, [&] { return r->done; });
    }
    if (r->error) std::rethrow_exception(std::exchange(r->error, nullptr));
}

bool on_ui_thread() {
    return g_interp && Tcl_GetCurrentThread() == g_ui_thread;
}

Posted post(std::function<void()> fn) {
    Posted p;
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    p.task_ = task;
    if (on_ui_thread()) {
        run(*task);
        return p;
    }
    if (!g_interp) throw Error("tk::post: the toolkit is not running");
    Handover& h = handover();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.tasks.push_back(std::move(task));
        h.queued.fetch_add(1, std::memory_order_relaxed);
        if (!h.draining && !h.woken && !h.resting) wake = h.woken = true;
    }
    if (wake) wake_ui();
    return p;
}

void Posted::wait() {
    if (!task_) throw Error("tk::Posted::wait: nothing was posted");
    Task& t = *static_cast<Task*>(task_.get());
    if (spin_pays()) {
        const auto spin_end = ui_clock::now() + kWorkerSpin;
        while (!t.done.load(std::memory_order_acquire) && ui_clock::now() < spin_end) cpu_relax();
    }
    if (!t.done.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(t.m);
        t.sleeping = true;
        t.cv.wait(lock, [&] { return t.done.load(std::memory_order_acquire); });
    }
    // The worker takes the failure: it is then freed on this thread, never
    // by the interface thread when it lets the task go.
    if (t.error) std::rethrow_exception(std::exchange(t.error, nullptr));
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
