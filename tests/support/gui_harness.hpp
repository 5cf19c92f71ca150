// A real Tk under Xvfb for tests, with message boxes and the folder chooser
// replaced by procedures that record each call and give scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "temp_folder.hpp"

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
class Fixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path dir;

  private:
    std::filesystem::path old_cwd_;
};

}  // namespace test_support::gui

// The GUI tests' short name for the harness.
namespace gui = test_support::gui;
