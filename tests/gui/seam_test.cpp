// Text from outside passes through widgets, list variables and boxes as data.
#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "gui_harness.hpp"
#include "tk/tk.hpp"

namespace {

// Every entry holds characters that Tcl's parser treats specially. Pasted into a script unquoted,
// "[exit 3]" would run as a command and end the test process, and the lone brackets, braces and
// quote would break the parsing.
const std::vector<std::string> kHostile = {
    "[exit 3]", "{", "}", "\"", "\\", "$env(HOME)", "[", "a b {c} \"d\" \\e [f] $g",
};

class Seam : public gui::Fixture {};

TEST_F(Seam, HostileTextStaysDataEverywhere) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    std::string var = tk::new_var(top, "rows");
    tk::set_list(var, kHostile);
    std::string lb = tk::child(top, "lb");
    tk::call({"listbox", lb, "-listvariable", var});
    // There are eight entries, and the last has spaces in it. A list joined without Tcl quoting
    // would split that one and give a different count.
    EXPECT_EQ(tk::call({lb, "size"}), std::to_string(kHostile.size()));
    for (size_t i = 0; i < kHostile.size(); ++i) {
        SCOPED_TRACE(kHostile[i]);
        EXPECT_EQ(tk::call({lb, "get", std::to_string(i)}), kHostile[i]);
        // Tk refuses to create a widget at a path already in use, so each pass needs a new path
        // for its label.
        std::string label = tk::child(top, "l");
        tk::call({"label", label, "-text", kHostile[i]});
        EXPECT_EQ(tk::call({label, "cget", "-text"}), kHostile[i]);
        tk::message_box(tk::Icon::info, kHostile[i], kHostile[i]);
        auto b = gui::boxes().back();
        EXPECT_EQ(b.title, kHostile[i]);
        EXPECT_EQ(b.message, kHostile[i]);
    }
    EXPECT_EQ(tk::get_list(var), kHostile);
    EXPECT_TRUE(tk::append_list(var, {"[exit 4]"}));
    EXPECT_EQ(tk::get_list(var).back(), "[exit 4]");
}

TEST_F(Seam, FailureOnInterfaceThreadReachesWaitingWorker) {
    std::string seen;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            tk::on_ui([] { tk::call({"no_such_command_here"}); });
        } catch (const tk::Error& e) {
            seen = e.what();
        }
        done = true;
    });
    // The worker is blocked in on_ui until this thread runs its task, so joining at once would
    // deadlock. Only after done is set can the join finish; it also makes the plain string seen
    // safe to read.
    ASSERT_TRUE(gui::wait_until([&] { return done.load(); }));
    worker.join();
    EXPECT_NE(seen.find("no_such_command_here"), std::string::npos);
}

TEST_F(Seam, CallbackFailureGoesToStandardErrorAndWindowStays) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    std::string cmd = tk::command([](const auto&) { throw tk::Error("broken handler"); }, top);
    std::string btn = tk::child(top, "b");
    tk::call({"button", btn, "-command", cmd});
    testing::internal::CaptureStderr();
    // invoke runs the handler synchronously, so an exception that got through the command wrapper
    // would come out of this very call.
    EXPECT_NO_THROW(tk::call({btn, "invoke"}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("broken handler"), std::string::npos);
    EXPECT_TRUE(tk::exists(top));
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(Seam, WindowTakesItsCommandsVariablesAndPhotosAlong) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    std::string cmd = tk::command([](const auto&) {}, top);
    std::string var = tk::new_var(top, "v");
    tk::set_var(var, "x");
    unsigned char px[4] = {1, 2, 3, 255};
    auto photo = std::make_shared<tk::Photo>(tk::Photo::from_rgba(px, 1, 1));
    std::string image = photo->name();
    tk::keep_until_destroyed(top, photo);
    // Drops the test's own reference. From here the image lives only through what the window
    // keeps, so its disappearance below can be put down to the destroy.
    photo.reset();
    // Shows that the command exists before the destroy; otherwise the empty answer afterwards
    // would prove nothing.
    EXPECT_EQ(gui::eval("info commands " + cmd), cmd);
    tk::call({"destroy", top});
    gui::pump();
    EXPECT_EQ(gui::eval("info commands " + cmd), "");
    EXPECT_EQ(gui::eval("info exists " + var), "0");
    EXPECT_EQ(gui::eval("lsearch -exact [image names] " + image), "-1");
}

TEST_F(Seam, EveryEntryPointFailsOffTheInterfaceThread) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    std::string var = tk::new_var(top, "v");
    tk::set_var(var, "x");
    // Each name is the exact start of the expected error, not always the function called:
    // call_list must report as tk::call(winfo), force_focus as tk::call(focus) and
    // choose_directory as tk::call(tk_chooseDirectory).
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"tk::call(set)",
         [&] {
             tk::call({"set", var, "y"});
         }},
        {"tk::call(winfo)",
         [&] {
             tk::call_list({"winfo", "children", "."});
         }},
        {"tk::command", [] { tk::command([](const auto&) {}); }},
        {"tk::keep_until_destroyed", [&] { tk::keep_until_destroyed(top, nullptr); }},
        {"tk::new_var", [&] { tk::new_var(top, "w"); }},
        {"tk::set_var", [&] { tk::set_var(var, "y"); }},
        {"tk::get_var", [&] { tk::get_var(var); }},
        {"tk::set_list", [&] { tk::set_list(var, {"y"}); }},
        {"tk::get_list", [&] { tk::get_list(var); }},
        {"tk::append_list", [&] { tk::append_list(var, {"y"}); }},
        {"tk::child", [&] { tk::child(top, "c"); }},
        {"tk::call(tk_chooseDirectory)", [] { tk::choose_directory(); }},
        {"tk::call(focus)", [&] { tk::force_focus(top); }},
        {"tk::exists", [&] { tk::exists(top); }},
        {"tk::watch", [&] { tk::watch(top); }},
        {"tk::interp", [] { tk::interp(); }},
        {"tk::Photo::from_rgba",
         [] {
             unsigned char px[4] = {0, 0, 0, 255};
             tk::Photo::from_rgba(px, 1, 1);
         }},
        {"tk::main_loop", [] { tk::main_loop(); }},
    };
    for (const auto& [name, fn] : calls) {
        SCOPED_TRACE(name);
        std::string error;
        // fn is copied by an init-capture because C++17 lambdas cannot capture a structured
        // binding. The join follows with no events served in between, so an entry point that
        // handed its work to this thread and waited would hang here instead of failing. If nothing
        // is thrown, error stays empty and the comparison fails.
        std::thread worker([&, fn = fn] {
            try {
                fn();
            } catch (const tk::Error& e) {
                error = e.what();
            }
        });
        worker.join();
        EXPECT_EQ(error, name + ": called off the interface thread");
    }
    // Several of the calls tried to write "y" or append it; the old value shows that they were
    // turned away before touching the variable.
    EXPECT_EQ(tk::get_var(var), "x");
    EXPECT_EQ(gui::chooser_calls(), 0);
}

TEST_F(Seam, AnEmptyPostedCannotBeWaitedOn) {
    tk::Posted p = tk::post([] {});
    tk::Posted moved = std::move(p);
    // The wait happens on the same thread that has to run the task, so it must not simply block
    // until someone else does.
    EXPECT_NO_THROW(moved.wait());
    try {
        p.wait();  // NOLINT(bugprone-use-after-move): the case under test
        ADD_FAILURE() << "waited on nothing";
    } catch (const tk::Error& e) {
        EXPECT_EQ(std::string(e.what()), "tk::Posted::wait: nothing was posted");
    }
}

// What a task's closure holds is let go on the interface thread, right
// after it ran, not by whichever thread drops the task last.
TEST_F(Seam, ClosuresAreReleasedOnTheInterfaceThread) {
    // The temporary passed to make_shared is destroyed too, but on the worker, where the
    // destructor does not count. Each round can therefore add one at most, from the shared copy.
    struct Probe {
        std::atomic<int>* released_on_ui;
        ~Probe() {
            if (tk::on_ui_thread()) ++*released_on_ui;
        }
    };
    std::atomic<int> released_on_ui{0};
    std::atomic<bool> done{false};
    bool gone_before_wait_returned = false;
    std::thread worker([&] {
        // Whether the interface thread or the worker lets go last is a matter of timing, so one
        // round could pass by luck.
        for (int i = 0; i < 50; ++i) {
            // The closure holds the only reference.
            auto probe = std::make_shared<Probe>(Probe{&released_on_ui});
            tk::Posted p = tk::post([probe = std::move(probe)] {});
            p.wait();
        }
        // Read on the worker straight after the last wait, so the count is 50 only if each closure
        // was released before its wait returned, not some time later.
        gone_before_wait_returned = released_on_ui == 50;
        done = true;
    });
    ASSERT_TRUE(gui::wait_until([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(gone_before_wait_returned);
}

// Tk's internal waits (a window's map wait) restrict events and serve window
// events alone; a hand-over task run there could open a box that never gets
// input. The task waits until the restriction is over.
TEST_F(Seam, NoTaskRunsInsideTksRestrictedWaits) {
    std::atomic<bool> ran{false}, done{false};
    Tk_RestrictProc* defer_all = [](ClientData, XEvent*) { return TK_DEFER_EVENT; };
    ClientData old = nullptr;
    // The previous filter and its argument are both kept, since both are needed to put the old
    // state back.
    Tk_RestrictProc* prev = Tk_RestrictEvents(defer_all, nullptr, &old);
    std::thread worker([&] {
        tk::on_ui([&] { ran = true; });
        done = true;
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        Tcl_ServiceEvent(TCL_WINDOW_EVENTS);  // as Tk's own waits do
        // Without TCL_DONT_WAIT this call could block when nothing is ready, and the deadline
        // would not be checked.
        Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
    }
    EXPECT_FALSE(ran);
    ClientData ignored = nullptr;
    // Until the old filter is back the task may not run, so waiting for done any earlier would
    // time out.
    Tk_RestrictEvents(prev, old, &ignored);
    ASSERT_TRUE(gui::wait_until([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ran);
}

// Boxes asked for by several workers at once: one at a time, each worker
// waiting for the click on its own box.
TEST_F(Seam, BoxesFromWorkersComeOneAtATime) {
    gui::Watchdog watchdog(30, "boxes from workers");
    gui::RealBoxes boxes;
    std::atomic<int> pressed{0}, returned{0};
    // Counts a click just before it happens, so during the first press the value is already 1.
    boxes.before_press = [&](const std::string&) { ++pressed; };
    constexpr int kWorkers = 3;
    std::vector<int> pressed_at_return(kWorkers);  // each written by its own worker
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] {
            tk::message_box(tk::Icon::info, "資訊", "worker " + std::to_string(i));
            pressed_at_return[i] = pressed;
            ++returned;
        });
    ASSERT_TRUE(gui::wait_until([&] { return returned == kWorkers; }, 20));
    for (auto& w : workers) w.join();
    EXPECT_FALSE(boxes.overlapped());
    // Which worker comes first is not fixed, so a copy is sorted for the comparison; pressed()
    // keeps the click order for the loop below.
    auto seen = boxes.pressed();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"worker 0", "worker 1", "worker 2"}));
    for (int i = 0; i < kWorkers; ++i) {
        auto at = std::find(boxes.pressed().begin(), boxes.pressed().end(),
                            "worker " + std::to_string(i)) -
                  boxes.pressed().begin();
        // at is the zero-based place of the worker's click. The box clicked third has at == 2, so
        // its worker must have seen a count of 3 on return; a 2 would mean that it went on too
        // early.
        EXPECT_GT(pressed_at_return[i], at) << "worker " << i << " went on before its click";
    }
}

// A box asked for on the interface thread inside another box's wait can only
// follow that box; its caller goes on. When that box then fails, the failure
// is not dropped: it goes to standard error like any unhandled one.
TEST_F(Seam, ABoxAskedForInsideAnotherKeepsItsFailure) {
    gui::Watchdog watchdog(30, "a box inside another");
    gui::RealBoxes boxes;
    // Tk's box, failing for the inner one.
    gui::eval(
        "rename ::tk_messageBox ::pgtest_plain_box\n"
        "proc ::tk_messageBox args {\n"
        "  if {[dict get $args -message] eq {inner}} {error {the inner box failed}}\n"
        "  ::pgtest_plain_box {*}$args\n"
        "}");
    bool inner_returned = false;
    boxes.before_press = [&](const std::string& message) {
        // Keeps the hook from asking for a further inner box, should it ever be called for the
        // inner one.
        if (message != "outer") return;
        tk::message_box(tk::Icon::info, "資訊", "inner");
        inner_returned = true;
    };
    testing::internal::CaptureStderr();
    tk::message_box(tk::Icon::info, "資訊", "outer");
    // The inner box can run only once the outer one is over, so pending work is served here, while
    // standard error is still captured.
    gui::pump();
    const std::string err = testing::internal::GetCapturedStderr();
    // The wrapper is deleted first because Tcl's rename refuses a target name that exists.
    gui::eval("rename ::tk_messageBox {}; rename ::pgtest_plain_box ::tk_messageBox");
    EXPECT_TRUE(inner_returned);
    EXPECT_EQ(boxes.pressed(), std::vector<std::string>{"outer"});
    EXPECT_NE(err.find("the inner box failed"), std::string::npos) << err;
}

}  // namespace
