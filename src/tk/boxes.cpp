// Message boxes, one at a time program-wide, on the interface thread. Every
// request joins one queue; a box is shown only while no other is open, and
// never inside Tk's own waits. Tk's boxes on X11 are all one dialog: a box
// opened inside another box's wait would replace it, and the outer call would
// fail on return. A worker's box reaches the queue as a hand-over task that
// is done when its box has been closed.
#include <deque>
#include <exception>
#include <utility>

#include "tk/internal.hpp"

namespace tk {

using namespace detail;
namespace {

struct BoxRequest {
    unsigned long id;
    std::vector<std::string> words;
    Done done;  // called with the box's failure once it is closed
};

// Interface thread only.
std::deque<BoxRequest> g_queue;
unsigned long g_last_id = 0;
bool g_box_open = false;
bool g_serve_queued = false;  // a serve_rest task is on its way

void show(BoxRequest& r) {
    std::exception_ptr error;
    g_box_open = true;
    try {
        eval_words(r.words);
    } catch (...) {
        error = std::current_exception();
    }
    g_box_open = false;
    r.done(std::move(error));
}

void serve_boxes(unsigned long until);

void serve_rest() {
    g_serve_queued = false;
    // An open box's own loop serves the queue when it closes.
    if (!g_box_open) serve_boxes(0);
}

// Shows the queued boxes in order, up to and including the one numbered
// until (all of them with 0). No box open.
void serve_boxes(unsigned long until) {
    while (!g_queue.empty()) {
        BoxRequest r = std::move(g_queue.front());
        g_queue.pop_front();
        show(r);
        if (r.id == until) break;
    }
    // The rest come from the event loop once the caller has gone on.
    if (!g_queue.empty() && !g_serve_queued) {
        g_serve_queued = true;
        post_to_loop(serve_rest);
    }
}

// Queues a box and shows it when no other is open.
void ask(std::vector<std::string> words, Done done) {
    g_queue.push_back({++g_last_id, std::move(words), std::move(done)});
    if (!g_box_open) serve_boxes(0);
}

// Nobody takes this box's failure: it goes where an unhandled one goes.
void report_unwaited(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown failure");
    }
}

}  // namespace

void message_box(Icon icon, const std::string& title, const std::string& text) {
    if (!g_interp) throw Error("tk::message_box: the toolkit is not running");
    const char* name = icon == Icon::info ? "info" : icon == Icon::warning ? "warning" : "error";
    std::vector<std::string> words = {"tk_messageBox", "-icon", name,    "-title", title,
                                      "-message",      text,    "-type", "ok"};
    if (!on_ui_thread()) {
        post_until_done([words = std::move(words)](Done done) mutable {
            ask(std::move(words), std::move(done));
        });
        return;
    }
    // Inside another box's wait this box can only follow it: the open box's
    // loop shows it once that box is closed, and its caller, whose frame
    // lies above that wait, goes on meanwhile.
    if (g_box_open) {
        g_queue.push_back({++g_last_id, std::move(words), report_unwaited});
        return;
    }
    std::exception_ptr error;
    const unsigned long id = ++g_last_id;
    g_queue.push_back({id, std::move(words), [&error](std::exception_ptr e) { error = e; }});
    serve_boxes(id);
    if (error) std::rethrow_exception(error);
}

}  // namespace tk
