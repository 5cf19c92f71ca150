// X servers for tests: Xvfb of the test's own.
#pragma once

#include <string>

namespace test_support {

// An Xvfb with one screen of the given size ("1600x1000x24"); it ends with
// the object, and with the test process however that ends (a crash, _exit,
// a watchdog). Start it on the process's main thread: the server is told to
// end when the thread that started it ends.
class Xvfb {
  public:
    explicit Xvfb(const std::string& screen);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !name_.empty(); }
    // The DISPLAY value that names it, e.g. ":3"; empty when it did not start.
    const std::string& name() const { return name_; }
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    std::string name_;
};

// Makes sure DISPLAY names a running X server; starts Xvfb when it is unset.
void ensure_display();

}  // namespace test_support
