// A real Tk under Xvfb for tests, with message boxes and the folder chooser
// replaced by procedures that record each call and give scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace test_support::gui {

// Once per process: display, image library, interpreter, recording procs.
void start(const char* argv0);

// Test-only: evaluates a Tcl script and gives its result; throws on error.
std::string eval(const std::string& script);

struct Box {
    std::string icon, title, message;
};
std::vector<Box> boxes();
void clear_boxes();
// The next folder chooser returns dir ("" for a cancel); unqueued calls cancel.
void answer_directory(const std::string& dir);
int chooser_calls();
// The next folder chooser is Tk's own dialog: once it is on the screen, the
// window that asked for it (the newest top-level child of ".") is closed,
// then the dialog is left with answer, as the user would.
void close_asker_under_chooser(const std::string& answer);

// Tk's own tk_messageBox for the life of the object, in place of the
// recording procedure; a presser on the interface thread answers each box by
// clicking its button with generated pointer events (held back by Tk, like
// real input, whenever Tk holds back input). For each box, in the order
// shown: ready(message) decides when to press (default at once), then
// before_press(message) runs, then the click.
class RealBoxes {
  public:
    RealBoxes();
    ~RealBoxes();
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;
    std::function<bool(const std::string& message)> ready;
    std::function<void(const std::string& message)> before_press;
    // The messages of the boxes pressed so far, in order.
    const std::vector<std::string>& pressed() const { return pressed_; }
    // Whether two dialogs were ever seen open at once (never expected).
    bool overlapped() const { return overlapped_; }

  private:
    void tick();
    std::string cmd_, last_id_;
    std::vector<std::string> pressed_;
    bool overlapped_ = false;
    bool stopped_ = false;
};

// Ends the test process with a failure when it is still alive after the
// given time: a test that can hang fails instead.
class Watchdog {
  public:
    Watchdog(double seconds, std::string what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Processes pending events (Tcl's update).
void pump();
// Pumps events until cond holds or the time is up.
bool wait_until(const std::function<bool()>& cond, double seconds = 10);

// What the X server holds as the icon of a top-level window (xprop's view of
// _NET_WM_ICON on its wrapper), e.g. "_NET_WM_ICON(CARDINAL) = \tIcon (32 x 32): ...".
std::string window_icon(const std::string& top);

// The shipped pictures, copied into dir/assets.
using test_support::install_assets;

// A fresh temporary folder as working directory and root_dir, the pictures
// installed, boxes cleared; every window but the main one destroyed after.
class Fixture : public TempDirTest {
  protected:
    Fixture() : TempDirTest("pagrovo-test") {}
    void SetUp() override;
    void TearDown() override;
};

}  // namespace test_support::gui

// The GUI tests' short name for the harness.
namespace gui = test_support::gui;
