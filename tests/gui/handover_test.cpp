// Workers hand work to the interface thread: blocking, in order, failures
// carried back, and the event loop still served while a stream of work runs.
#include <gtest/gtest.h>
#include <tcl.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gui_harness.hpp"
#include "tk/tk.hpp"

namespace {

class Handover : public gui::Fixture {};

TEST_F(Handover, EachWorkerRunsInOrderAndWaits) {
    constexpr int kWorkers = 4, kCalls = 2000;
    std::vector<std::vector<int>> seen(kWorkers);  // touched on the interface thread only
    std::atomic<int> finished{0};
    std::atomic<int> out_of_step{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kCalls; ++i) {
                size_t before = 0;
                tk::on_ui([&] {
                    EXPECT_TRUE(tk::on_ui_thread());
                    before = seen[w].size();
                    seen[w].push_back(i);
                });
                // The work has run when the call returns.
                if (before != size_t(i)) ++out_of_step;
            }
            ++finished;
        });
    ASSERT_TRUE(gui::wait_until([&] { return finished == kWorkers; }, 60));
    for (auto& t : workers) t.join();
    EXPECT_EQ(out_of_step, 0);
    for (int w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(seen[w].size(), size_t(kCalls));
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[w][i], i);
    }
}

TEST_F(Handover, FailuresComeBackToTheirOwnWorker) {
    std::atomic<int> caught{0}, done{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            try {
                tk::on_ui([&] {
                    if (i % 2) tk::call({"no_such_command_here"});
                });
            } catch (const tk::Error&) {
                ++caught;
            }
        }
        done = 1;
    });
    ASSERT_TRUE(gui::wait_until([&] { return done == 1; }));
    worker.join();
    EXPECT_EQ(caught, 50);
}

TEST_F(Handover, OtherWorkersGoOnDuringANestedEventLoop) {
    // The first worker's work waits in an event loop of its own, as a message
    // box does; the second worker's work still runs meanwhile.
    std::atomic<bool> second_done{false}, first_done{false};
    bool second_before_first = false;
    std::string flag = tk::new_var("", "flag");
    std::thread first([&] {
        tk::on_ui([&] {
            tk::call({"after", "300", "set", flag, "1"});
            tk::call({"vwait", flag});
            second_before_first = second_done;
        });
        first_done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread second([&] {
        for (int i = 0; i < 100; ++i) tk::on_ui([] {});
        second_done = true;
    });
    ASSERT_TRUE(gui::wait_until([&] { return first_done && second_done; }));
    first.join();
    second.join();
    EXPECT_TRUE(second_before_first);
}

TEST_F(Handover, TimersAndRedrawsAreServedDuringAStream) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    std::string label = tk::child(top, "l");
    tk::call({"label", label, "-text", "start"});
    tk::call({"pack", label});
    gui::pump();
    std::string fired = tk::new_var("", "fired");
    tk::set_var(fired, "0");
    std::atomic<bool> stop{false}, done{false};
    std::thread worker([&] {
        for (int i = 0; !stop; ++i)
            tk::on_ui([&] { tk::call({label, "configure", "-text", std::to_string(i)}); });
        done = true;
    });
    tk::call({"after", "30", "set", fired, "1"});
    // The timer fires while the worker keeps the interface thread busy.
    bool timer = gui::wait_until([&] { return tk::get_var(fired) == "1"; }, 5);
    stop = true;
    ASSERT_TRUE(gui::wait_until([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(timer);
}

// Several workers streaming at once, some waiting for each task and some
// only posting: the event loop (Tcl_DoOneEvent, as the main loop runs it)
// still fires a repeating 30 ms timer and runs idle handlers.
TEST_F(Handover, TimersAndIdleHandlersRunWithFourStreamingWorkers) {
    gui::Watchdog watchdog(60, "timers during four streams");
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::atomic<long> ran{0};
    // Each task keeps the interface thread busy for a moment, as a label's
    // update does, so that the tasks come faster than they run.
    auto work = [&] {
        auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < end) {
        }
        ++ran;
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            ++running;
            std::vector<tk::Posted> posted;
            while (!stop) {
                if (w % 2) {
                    tk::on_ui(work);
                } else {
                    posted.push_back(tk::post(work));
                    if (posted.size() == 64) {
                        for (auto& p : posted) p.wait();
                        posted.clear();
                    }
                }
            }
            for (auto& p : posted) p.wait();
            --running;
        });
    ASSERT_TRUE(gui::wait_until([&] { return ran > 1000; }, 20));
    const std::string ticks = tk::new_var("", "ticks"), idle = tk::new_var("", "idle");
    tk::set_var(ticks, "0");
    tk::set_var(idle, "0");
    const std::string tick = tk::command([&](const auto&) {
        tk::set_var(ticks, std::to_string(std::stoi(tk::get_var(ticks)) + 1));
        if (tk::get_var(ticks) != "10") tk::call({"after", "30", tick});
    });
    tk::call({"after", "30", tick});
    tk::call({"after", "idle", "set", idle, "1"});
    const long before = ran;
    // The timer fires ten times and the idle handler runs, with the workers
    // still handing over work.
    while (tk::get_var(ticks) != "10" || tk::get_var(idle) != "1") Tcl_DoOneEvent(TCL_ALL_EVENTS);
    EXPECT_GT(ran, before);
    stop = true;
    while (running > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
    for (auto& t : workers) t.join();
    tk::call({"rename", tick, ""});
}

// A plain update on the interface thread returns while a worker keeps
// handing over work, and the work still goes on inside it.
TEST_F(Handover, UpdateReturnsDuringAStream) {
    std::atomic<bool> stop{false}, done{false};
    std::atomic<long> ran{0};
    std::thread worker([&] {
        while (!stop) tk::on_ui([&] { ++ran; });
        done = true;
    });
    ASSERT_TRUE(gui::wait_until([&] { return ran > 100; }));
    {
        gui::Watchdog watchdog(20, "update during a stream");
        long before = ran;
        for (int i = 0; i < 20; ++i) tk::call({"update"});
        // The work goes on through update alone (a loaded machine may keep
        // the worker from its next hand-over for a while).
        while (ran == before) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            tk::call({"update"});
        }
    }
    stop = true;
    ASSERT_TRUE(gui::wait_until([&] { return done.load(); }));
    worker.join();
}

}  // namespace
