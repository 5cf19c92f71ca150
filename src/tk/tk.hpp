// The one place that talks to the Tcl/Tk C API.
//
// Every Tk command runs as a list of words, never as a script built from
// text, so names, paths and typed text reach widgets unchanged and run nothing.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct Tcl_Interp;

namespace tk {

// A failure of a Tk command or of an operation; what() is the error text.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Creates the interpreter and loads Tk (the root window "."). Throws when the
// toolkit cannot start, e.g. without a display. Call once, on the thread that
// becomes the interface thread.
void init(const char* argv0);
bool ready();
Tcl_Interp* interp();

// Runs one command given as words. Returns its result; throws tk::Error with
// the interpreter's error text.
std::string call(const std::vector<std::string>& words);
// The same, giving the result as a Tcl list split into elements.
std::vector<std::string> call_list(const std::vector<std::string>& words);

// Registers fn as a Tcl command with a fresh, generated name and returns that
// name; it may be used as a -command option or a binding script, with further
// words appended by the caller (e.g. "%W"). Exceptions thrown by fn are
// written to standard error and end the handler only. When owner (a window
// path) is given, the command is deleted when that window is destroyed.
using Callback = std::function<void(const std::vector<std::string>& args)>;
std::string command(Callback fn, const std::string& owner = "");

// Keeps an object alive until the window is destroyed (photos, window state).
void keep_until_destroyed(const std::string& window, std::shared_ptr<void> held);

// A fresh name for a global Tcl variable owned by the window (removed with it).
std::string new_var(const std::string& owner, const std::string& stem);

// Variables. List variables are set from list objects: each row stays one
// element, whatever it holds.
void set_var(const std::string& name, const std::string& value);
std::string get_var(const std::string& name);
void set_list(const std::string& name, const std::vector<std::string>& rows);
std::vector<std::string> get_list(const std::string& name);
// Appends rows to a list variable in one step; false when the variable can no
// longer be set (its window is gone).
bool append_list(const std::string& name, const std::vector<std::string>& rows);

// A fresh widget path under parent, e.g. ".top3" or ".top3.w7".
std::string child(const std::string& parent, const std::string& stem);

// Standard boxes. No -parent: every box belongs to the main window.
enum class Icon { info, warning, error };
void message_box(Icon icon, const std::string& title, const std::string& text);
inline void error_box(const std::string& title, const std::string& text) {
    message_box(Icon::error, title, text);
}
// tk_chooseDirectory with no options; empty text when cancelled.
std::string choose_directory();
void force_focus(const std::string& window);
bool exists(const std::string& window);

// A Tk photo image with one holder; deleted when the holder lets it go.
class Photo {
  public:
    Photo() = default;
    // A new photo of the given size filled from RGBA pixels (8 bits a channel).
    static Photo from_rgba(const unsigned char* rgba, int width, int height);
    ~Photo();
    Photo(Photo&& other) noexcept;
    Photo& operator=(Photo&& other) noexcept;
    Photo(const Photo&) = delete;
    Photo& operator=(const Photo&) = delete;
    const std::string& name() const { return name_; }
    explicit operator bool() const { return !name_.empty(); }

  private:
    std::string name_;
};

// Runs the event loop until the main window is destroyed.
void main_loop();

// Runs fn on the interface thread and waits until it has run; an exception
// thrown there is rethrown in the calling thread. Called on the interface
// thread it simply runs fn.
void on_ui(const std::function<void()>& fn);
bool on_ui_thread();

// Runs body on a new thread that nothing waits for, so it never keeps the
// process alive. A failure it does not catch goes to standard error as
// "Exception in <what>: <text>".
void start_worker(const std::string& what, std::function<void()> body);

// The same in two halves: post hands fn to the interface thread and returns
// at once, wait() blocks until it has run and rethrows its exception. A worker
// can prepare its next interface change while it does other work.
struct Task;
class Posted {
  public:
    void wait();

  private:
    friend Posted post(std::function<void()> fn);
    std::shared_ptr<Task> task_;
};
Posted post(std::function<void()> fn);

}  // namespace tk
