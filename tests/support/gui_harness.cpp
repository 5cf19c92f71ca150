/*
 * Runs a live Tk interpreter for tests by swapping Tcl commands and reading back the variables
 * they fill. Calls to the message box and folder chooser land in global Tcl lists and a counter,
 * which the C++ side reads, clears or preloads. RealBoxes and close_asker_under_chooser put Tk's
 * own dialogs back for a while and drive them from timer callbacks, so they progress only while an
 * event loop runs. The interpreter has to be started before anything else here is used.
 */
#include "gui_harness.hpp"

#include <tcl.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "xvfb.hpp"

namespace test_support::gui {

namespace {
// The real message box is kept under another name so that RealBoxes can bring it back. Running
// this script twice in one interpreter fails, because that name is then taken. Chooser answers
// form a queue: with {/a /b} the first call returns /a, the second /b, the third an empty string.
const char* kRecorders = R"tcl(
set ::pgtest_boxes {}
set ::pgtest_dirs {}
set ::pgtest_chooser_calls 0
rename ::tk_messageBox ::pgtest_real_messageBox
proc ::tk_messageBox {args} {
    lappend ::pgtest_boxes $args
    return ok
}
proc ::tk_chooseDirectory {args} {
    incr ::pgtest_chooser_calls
    if {[llength $::pgtest_dirs] == 0} { return "" }
    set answer [lindex $::pgtest_dirs 0]
    set ::pgtest_dirs [lrange $::pgtest_dirs 1 end]
    return $answer
}
)tcl";
}  // namespace

void start(const char* argv0) {
    // Tk connects to the display named by DISPLAY as it starts, so this comes before tk::init; the
    // recorders come last because they rename a command that Tk defines.
    test_support::ensure_display();
    platform::hold_back_library_modules();
    picture_io::ready();
    tk::init(argv0);
    eval(kRecorders);
}

std::string eval(const std::string& script) {
    Tcl_Interp* in = tk::interp();
    if (Tcl_EvalEx(in, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK)
        throw tk::Error(Tcl_GetStringResult(in));
    return Tcl_GetStringResult(in);
}

// Each recorded call is itself a Tcl list of option and value pairs. For -icon error -type ok
// -message Gone, the icon becomes "error", the message "Gone", -type is passed over and the title
// stays empty.
std::vector<Box> boxes() {
    std::vector<Box> out;
    for (const auto& call : tk::get_list("::pgtest_boxes")) {
        Box b;
        Tcl_Obj* obj = Tcl_NewStringObj(call.c_str(), -1);
        // A new Tcl object has no references. This one keeps the list, and the element pointers
        // taken from it, alive until the strings are copied.
        Tcl_IncrRefCount(obj);
        int n = 0;
        Tcl_Obj** el = nullptr;
        Tcl_ListObjGetElements(nullptr, obj, &n, &el);
        for (int i = 0; i + 1 < n; i += 2) {
            std::string k = Tcl_GetString(el[i]), v = Tcl_GetString(el[i + 1]);
            if (k == "-icon") b.icon = v;
            if (k == "-title") b.title = v;
            if (k == "-message") b.message = v;
        }
        Tcl_DecrRefCount(obj);
        out.push_back(b);
    }
    return out;
}

void clear_boxes() {
    tk::set_list("::pgtest_boxes", {});
}

void answer_directory(const std::string& dir) {
    auto q = tk::get_list("::pgtest_dirs");
    q.push_back(dir);
    tk::set_list("::pgtest_dirs", q);
}

// The replacement works once: on its first call it puts the recording procedure back, then opens
// Tk's dialog. That dialog waits in its own event loop, where the 20 ms timer polls until it is
// mapped. Arming this twice without a chooser call in between throws, since the rename target
// already exists.
void close_asker_under_chooser(const std::string& answer) {
    eval(R"tcl(
        rename ::tk_chooseDirectory ::pgtest_recording_chooser
        proc ::tk_chooseDirectory {args} {
            incr ::pgtest_chooser_calls
            rename ::tk_chooseDirectory {}
            rename ::pgtest_recording_chooser ::tk_chooseDirectory
            set asker {}
            foreach w [winfo children .] {
                if {[winfo class $w] eq "Toplevel"} { set asker $w }
            }
            after 20 [list ::pgtest_close_asker $asker]
            return [::tk::dialog::file::chooseDir:: {*}$args]
        }
        proc ::pgtest_close_asker {asker} {
            set d .__tk_choosedir
            if {![winfo exists $d] || ![winfo ismapped $d]} {
                after 20 [list ::pgtest_close_asker $asker]
                return
            }
            destroy $asker
            after 20 [list ::tk::dialog::file::chooseDir::Done $d $::pgtest_chooser_answer]
        }
    )tcl");
    // Set as a variable rather than pasted into the script, so spaces, brackets or dollar signs in
    // the answer are not parsed as Tcl.
    tk::set_var("::pgtest_chooser_answer", answer);
}

// The count also includes choosers opened through close_asker_under_chooser, and Fixture does not
// reset it between tests.
int chooser_calls() {
    return std::stoi(tk::get_var("::pgtest_chooser_calls"));
}

// Only one object can exist at a time: a second would find no ::pgtest_real_messageBox to rename,
// and eval would throw.
RealBoxes::RealBoxes() {
    eval(
        "rename ::tk_messageBox ::pgtest_recorder; rename ::pgtest_real_messageBox "
        "::tk_messageBox");
    cmd_ = tk::command([this](const auto&) { tick(); });
    tk::call({"after", "10", cmd_});
}

// The timer is cancelled and the Tcl command deleted before the members go, because the callback
// holds this.
RealBoxes::~RealBoxes() {
    stopped_ = true;
    tk::call({"after", "cancel", cmd_});
    tk::call({"rename", cmd_, ""});
    eval(
        "rename ::tk_messageBox ::pgtest_real_messageBox; rename ::pgtest_recorder "
        "::tk_messageBox");
}

void RealBoxes::tick() {
    if (stopped_) return;
    const std::string box = ".__tk__messagebox";
    // Another dialog of the same kind under a parent would be a second box.
    auto all = tk::call_list({"winfo", "children", "."});
    int dialogs = 0;
    for (const auto& w : all)
        if (tk::call({"winfo", "class", w}) == "Dialog") ++dialogs;
    if (dialogs > 1) overlapped_ = true;
    if (tk::exists(box + ".ok") && tk::call({"winfo", "ismapped", box + ".ok"}) == "1") {
        const std::string id = tk::call({"winfo", "id", box});
        const std::string message = tk::call({box + ".msg", "cget", "-text"});
        // The window id marks a box as answered, so one that is still closing is not pressed
        // again. When ready says no, the id is not stored and the next tick asks again.
        if (id != last_id_ && (!ready || ready(message))) {
            last_id_ = id;
            if (before_press) before_press(message);
            pressed_.push_back(message);
            const std::string ok = box + ".ok";
            // Tk's button bindings act on a release only if the pointer has entered the button and
            // pressed it there, so all three events are needed, in this order.
            tk::call({"event", "generate", ok, "<Enter>", "-x", "4", "-y", "4"});
            tk::call({"event", "generate", ok, "<ButtonPress-1>", "-x", "4", "-y", "4"});
            tk::call({"event", "generate", ok, "<ButtonRelease-1>", "-x", "4", "-y", "4"});
        }
    }
    // An "after" timer fires once, so each tick has to arm the next.
    if (!stopped_) tk::call({"after", "10", cmd_});
}

// Shared with the detached thread, which holds its own reference and so can safely outlast the
// Watchdog.
struct Watchdog::State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
};

Watchdog::Watchdog(double seconds, std::string what) : state_(std::make_shared<State>()) {
    std::thread([state = state_, seconds, what] {
        std::unique_lock<std::mutex> lock(state->m);
        // The predicate covers both a false wakeup and a Watchdog destroyed before the thread
        // began to wait; only a real timeout gets past this.
        if (state->cv.wait_for(lock, std::chrono::duration<double>(seconds),
                               [&] { return state->done; }))
            return;
        std::fprintf(stderr, "watchdog: %s still running after %g s, failing the test\n",
                     what.c_str(), seconds);
        std::fflush(stderr);
        // Ends the process without destructors or exit handlers, which could block on whatever is
        // hanging.
        std::_Exit(3);
    }).detach();
}

Watchdog::~Watchdog() {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->done = true;
    state_->cv.notify_all();
}

void pump() {
    tk::call({"update"});
}

bool wait_until(const std::function<bool()>& cond, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pump();
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look after the deadline, so a condition met during the final sleep still counts and
    // a limit of 0 still checks once.
    pump();
    return cond();
}

namespace {
// Error output is merged into the result, so a failing tool's message shows up in the returned
// text. If popen fails, the result is empty.
std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}
}  // namespace

std::string window_icon(const std::string& top) {
    pump();
    // Tk keeps the icon on the wrapper that holds the window, its parent on
    // the X server; without a window manager "wm frame" names the window itself.
    auto tree = run("xwininfo -tree -id " + tk::call({"winfo", "id", top}));
    auto at = tree.find("Parent window id: ");
    // Returning xwininfo's own output lets a failed comparison show what went wrong.
    if (at == std::string::npos) return tree;
    // 18 is the length of the label searched for. From "Parent window id: 0x40000a (has no name)"
    // the cut up to the next blank gives 0x40000a.
    at += 18;
    // With a length limit xprop names the size of large icons instead of
    // printing nothing.
    return run("xprop -len 8 -id " + tree.substr(at, tree.find(' ', at) - at) + " _NET_WM_ICON");
}

void Fixture::SetUp() {
    // The base class creates dir and makes it the working directory, so it must run before dir is
    // used.
    TempDirTest::SetUp();
    root_dir = dir.string();
    config = platform::join(root_dir, "config.ini");
    install_assets(dir);
    clear_boxes();
    tk::set_list("::pgtest_dirs", {});
}

void Fixture::TearDown() {
    // The main window outlives each test, so its <Configure> binding is removed by hand. Events
    // left over from the destroyed windows are then handled while the temporary folder still
    // exists.
    eval("foreach w [winfo children .] { destroy $w }; bind . <Configure> {}");
    pump();
    TempDirTest::TearDown();
}

}  // namespace test_support::gui
