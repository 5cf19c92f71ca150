// An X server of a test's own (Xvfb), with what a window manager would do:
// find top-level windows by title, raise, focus and ask them to close; and
// what a user does: real pointer and key events (xdotool), screenshots.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xvfb.hpp"

namespace test_support {

class XServer {
  public:
    using Window = unsigned long;
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return dpy_ != nullptr; }
    // The DISPLAY value that names it.
    const std::string& name() const { return server_.name(); }
    // The mapped top-level windows with this title (_NET_WM_NAME).
    std::vector<Window> windows(const std::string& title);
    std::optional<Window> wait_for(const std::string& title,
                                   std::chrono::seconds limit = std::chrono::seconds(20));
    std::pair<int, int> size(Window w);
    // What a window manager's close button does: WM_DELETE_WINDOW.
    void close(Window w);
    // Waits until w is no longer shown; false when it still is at the limit.
    bool wait_gone(Window w, std::chrono::seconds limit = std::chrono::seconds(20));
    // The window's top-left corner on the screen.
    std::pair<int, int> position(Window w);
    // Brings the window to the top of the stack, as a click on it would.
    void raise(Window w);
    // Gives the window the keyboard focus and waits until it has it.
    bool focus(Window w);

    // Input as a user makes it, through the server's test extension.
    bool click(int x, int y);
    bool move_pointer(int x, int y);
    bool type(const std::string& text);
    bool key(const std::string& name);
    // The window's picture (ImageMagick's import) in a PNG file.
    bool screenshot(Window w, const std::string& png);

  private:
    std::string name_of(Window w);
    // Runs a program with this server as its display; true on exit code 0.
    bool run(std::vector<std::string> argv);
    Xvfb server_;
    void* dpy_ = nullptr;
};

}  // namespace test_support
