// The hand-over from workers to the interface thread. A worker queues its
// task and, when it needs the result, waits; the interface thread runs tasks
// in the order queued, in slices (event_loop.cpp says where and how long).
// Waking the interface thread through Tcl's notifier costs tens of
// microseconds, so once awake it keeps running tasks as long as they come
// close together, and a waiting worker spins briefly before it sleeps (where
// there is a second CPU for the other side to run on).
#include <tk.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/platform.hpp"
#include "tk/internal.hpp"

namespace tk {

using namespace detail;
namespace {

struct Task {
    std::function<void()> fn;
    // Instead of fn: a task that is done only when it calls its Done.
    std::function<void(Done)> until_done;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    bool sleeping = false;  // guarded by m
    std::mutex m;
    std::condition_variable cv;
};

constexpr auto kWorkerSpin = std::chrono::microseconds(300);
constexpr auto kUiSpin = std::chrono::microseconds(100);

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

void run(const std::shared_ptr<Task>& t) {
    if (t->until_done) {
        auto fn = std::exchange(t->until_done, nullptr);
        try {
            fn([t](std::exception_ptr error) {
                t->error = std::move(error);
                finish(*t);
            });
        } catch (...) {
            t->error = std::current_exception();
            finish(*t);
        }
        return;
    }
    try {
        t->fn();
    } catch (...) {
        t->error = std::current_exception();
    }
    // What the closure holds goes here, on the interface thread, not on
    // whichever thread lets the task go last.
    t->fn = nullptr;
    finish(*t);
}

int drain_event(Tcl_Event*, int flags);

void wake_ui() {
    auto* ev = reinterpret_cast<Tcl_Event*>(ckalloc(sizeof(Tcl_Event)));
    ev->proc = drain_event;
    ev->nextPtr = nullptr;
    Tcl_ThreadQueueEvent(g_ui_thread, ev, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(g_ui_thread);
}

// After the event loop's turn: a rest ends and the next drain is queued.
void turn_taken() {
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

// Runs one task; false when the slice ended meanwhile (inside a nested loop).
bool run_queued(const std::shared_ptr<Task>& t) {
    Handover& h = handover();
    // While the task runs (a message box runs a nested event loop) other
    // tasks are announced through the event loop again, so they need not
    // wait for it.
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
    after_turn(turn_taken);
}

// Runs queued tasks for the rest of the slice. False only when this pass may
// run none (its `update` has had its share): the wake-up then stays queued
// for a later pass.
bool drain(int flags) {
    Handover& h = handover();
    const auto end = slice_end(flags);
    if (!end) {
        std::lock_guard<std::mutex> lock(h.m);
        h.woken = true;
        return false;
    }
    if (ui_clock::now() >= *end) {
        rest();
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.draining = true;
    }
    for (bool ran = false;; ran = true) {
        if (auto t = take()) {
            if (run_queued(t) && ui_clock::now() < *end) continue;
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
            after_turn(turn_taken);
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

void enqueue(std::shared_ptr<Task> task) {
    Handover& h = handover();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.tasks.push_back(std::move(task));
        h.queued.fetch_add(1, std::memory_order_relaxed);
        if (!h.draining && !h.woken && !h.resting) wake = h.woken = true;
    }
    if (wake) wake_ui();
}

void wait_for(Task& t) {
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

}  // namespace

namespace detail {

void post_until_done(std::function<void(Done)> fn) {
    if (!g_interp) throw Error("tk::post: the toolkit is not running");
    auto task = std::make_shared<Task>();
    task->until_done = std::move(fn);
    enqueue(task);
    wait_for(*task);
}

void post_to_loop(std::function<void()> fn) {
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    enqueue(std::move(task));
}

}  // namespace detail

bool on_ui_thread() {
    return g_interp && Tcl_GetCurrentThread() == g_ui_thread;
}

Posted post(std::function<void()> fn) {
    Posted p;
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    p.task_ = task;
    if (on_ui_thread()) {
        run(task);
        return p;
    }
    if (!g_interp) throw Error("tk::post: the toolkit is not running");
    enqueue(std::move(task));
    return p;
}

void Posted::wait() {
    if (!task_) throw Error("tk::Posted::wait: nothing was posted");
    wait_for(*static_cast<Task*>(task_.get()));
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
