// A worker's interface change in two halves: handed over, later waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui_harness.hpp"
#include "tk/tk.hpp"

namespace {

class UiPost : public gui::Fixture {};

TEST_F(UiPost, PostReturnsAtOnceAndWaitRethrows) {
    // ran_when_posted starts as true, so the check below passes only if the worker really stored
    // false.
    std::atomic<bool> ran{false}, posted{false}, ran_when_posted{true}, done{false};
    std::string error;
    std::thread worker([&] {
        tk::Posted p = tk::post([&] { ran = true; });
        tk::Posted bad = tk::post([] { tk::call({"no_such_command_here"}); });
        ran_when_posted = ran.load();
        posted = true;
        p.wait();
        try {
            // Caught on the worker, since an exception that leaves a std::thread ends the whole
            // process.
            bad.wait();
        } catch (const tk::Error& e) {
            error = e.what();
        }
        done = true;
    });
    // The interface thread runs nothing until both are handed over.
    while (!posted) std::this_thread::yield();
    ASSERT_TRUE(gui::wait_until([&] { return done.load(); }));
    // error is a plain string; the join orders the worker's write before the read below.
    worker.join();
    EXPECT_FALSE(ran_when_posted);
    EXPECT_TRUE(ran);
    EXPECT_NE(error.find("no_such_command_here"), std::string::npos) << error;
}

TEST_F(UiPost, OnTheInterfaceThreadItRunsAtOnce) {
    bool ran = false;
    tk::Posted p = tk::post([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_NO_THROW(p.wait());
    // post must not throw here itself: the error waits in bad until wait() is called.
    tk::Posted bad = tk::post([] { throw tk::Error("at once"); });
    EXPECT_THROW(bad.wait(), tk::Error);
}

}  // namespace
