// The one place that talks to the Tcl/Tk C API.
//
// Every Tk command runs as a list of words, never as a script built from
// text, so names, paths and typed text reach widgets unchanged and run nothing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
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
//
// Everything below that touches the interpreter runs on the interface thread
// only; called from any other thread it throws tk::Error naming the call.
// The exceptions are message_box, on_ui, post and start_worker, which are
// made for workers.
void init(const char* argv0);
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
//
// One box at a time, program-wide, in the order asked for: a box asked for
// while another is open waits until that one is closed. From a worker the
// call hands the box to the interface thread and waits until the user has
// closed it. On the interface thread it shows the boxes asked for before it,
// then its own, and returns when its own is closed; only a box asked for from
// inside another box's wait (which user input cannot reach past the box's
// grab) is queued behind it without being waited for, since that wait cannot
// end before its caller returns; a failure of that box goes to standard
// error as an unhandled one does.
enum class Icon { info, warning, error };
void message_box(Icon icon, const std::string& title, const std::string& text);
inline void error_box(const std::string& title, const std::string& text) {
    message_box(Icon::error, title, text);
}
// tk_chooseDirectory with no options; empty text when cancelled.
std::string choose_directory();
void force_focus(const std::string& window);
bool exists(const std::string& window);

// The one way for a handler or a worker to learn that its window is gone: a
// token that turns false when the window is destroyed. A later window under
// the same path never brings it back. Made on the interface thread; a missing
// window gives a token that is false from the start. Exact on the interface
// thread; elsewhere it can only tell that the window is gone already.
class Alive {
  public:
    explicit operator bool() const { return flag_ && flag_->load(std::memory_order_acquire); }

  private:
    friend Alive watch(const std::string& window);
    std::shared_ptr<std::atomic<bool>> flag_;
};
Alive watch(const std::string& window);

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

// Writes a failure as one that no handler takes is written (standard error,
// "Exception in Tk callback: <text>"); for work that finishes a handler's job
// elsewhere. Any thread.
void report_failure(const std::string& text);

// Runs the event loop until the main window is destroyed.
void main_loop();

// Runs fn on the interface thread and waits until it has run; an exception
// thrown there is rethrown in the calling thread. Called on the interface
// thread it simply runs fn. The closure is destroyed on the interface thread
// as soon as it has run. Hand-over tasks run from the event loop, from vwait
// and from update (which runs them for one slice at most and then returns),
// never inside Tk's own internal waits (a window's map wait, a grab's
// clean-up), where Tk holds back all other events.
void on_ui(const std::function<void()>& fn);
bool on_ui_thread();

// Runs body on a new thread that nothing waits for, so it never keeps the
// process alive. A failure it does not catch goes to standard error as
// "Exception in <what>: <text>".
void start_worker(const std::string& what, std::function<void()> body);

// The same in two halves: post hands fn to the interface thread and returns
// at once, wait() blocks until it has run and rethrows its exception. A worker
// can prepare its next interface change while it does other work.
// A Posted that is empty (moved from) cannot be waited on: wait() throws.
// Dropping a Posted unwaited drops its failure with it.
class [[nodiscard]] Posted {
  public:
    Posted(Posted&&) noexcept = default;
    Posted& operator=(Posted&&) noexcept = default;
    void wait();

  private:
    Posted() = default;
    friend Posted post(std::function<void()> fn);
    std::shared_ptr<void> task_;  // the hand-over's own task
};
[[nodiscard]] Posted post(std::function<void()> fn);

}  // namespace tk
