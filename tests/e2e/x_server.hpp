// An X server of a test's own (Xvfb), with what a window manager would do:
// find top-level windows by title and ask them to close.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class XServer {
  public:
    using Window = unsigned long;
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return dpy_ != nullptr; }
    // The DISPLAY value that names it.
    const std::string& name() const { return name_; }
    // The mapped top-level windows with this title (_NET_WM_NAME).
    std::vector<Window> windows(const std::string& title);
    std::optional<Window> wait_for(const std::string& title,
                                   std::chrono::seconds limit = std::chrono::seconds(20));
    std::pair<int, int> size(Window w);
    // What a window manager's close button does: WM_DELETE_WINDOW.
    void close(Window w);

  private:
    std::string name_of(Window w);
    int pid_ = -1;
    std::string name_;
    void* dpy_ = nullptr;
};

}  // namespace testsupport
