/*
 * Drives an X server of the test's own in two ways: window queries and close requests go over one
 * Xlib connection, while input, focus and screenshots are left to child programs whose DISPLAY
 * names that server. The constructor opens the connection if the server came up, and the Xlib
 * calls rely on it, so callers check ok() first. The window ids found by title are what the other
 * calls take. Windows may vanish between two requests, so an error handler is put in front before
 * Xlib is used, and a failed query is treated as an answer.
 */
#include "x_server.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace test_support {
namespace {
Display* d(void* p) {
    return static_cast<Display*>(p);
}

// Windows come and go between two requests (a box closes, a window is
// destroyed): an error on this connection is an answer, not a reason to end
// the test process, which is Xlib's default. Errors on other connections (the
// test's own Tk) go on to whichever handler was there.
Display* g_ours = nullptr;
XErrorHandler g_next = nullptr;
int on_error(Display* display, XErrorEvent* e) {
    if (display == g_ours) return 0;
    return g_next ? g_next(display, e) : 0;
}
// Put in front again before every use: Tk may install its own meanwhile.
void guard(void* dpy) {
    g_ours = d(dpy);
    XErrorHandler current = XSetErrorHandler(on_error);
    // Keeping on_error itself as the next handler would make it call itself without end for errors
    // on other connections.
    if (current != on_error) g_next = current;
}
}  // namespace

XServer::XServer() : server_("1600x1000x24") {
    if (!server_.ok()) return;
    dpy_ = XOpenDisplay(server_.name().c_str());
    if (dpy_) guard(dpy_);
}

XServer::~XServer() {
    if (dpy_) XCloseDisplay(d(dpy_));
    // A connection opened later may get the same address, and its errors would then be swallowed
    // as if they were ours.
    if (g_ours == d(dpy_)) g_ours = nullptr;
}

std::vector<XServer::Window> XServer::windows(const std::string& title) {
    guard(dpy_);
    std::vector<Window> found;
    ::Window root_ret, parent;
    ::Window* kids = nullptr;
    unsigned n = 0;
    // Waits until the server has handled what was sent before, so late errors arrive while our
    // handler is in front.
    XSync(d(dpy_), False);
    if (!XQueryTree(d(dpy_), DefaultRootWindow(d(dpy_)), &root_ret, &parent, &kids, &n))
        return found;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        // A child may be destroyed after the tree was read; its query then fails and it is skipped
        // like an unmapped one.
        if (!XGetWindowAttributes(d(dpy_), kids[i], &a) || a.map_state != IsViewable) continue;
        if (name_of(kids[i]) == title) found.push_back(kids[i]);
    }
    if (kids) XFree(kids);
    return found;
}

std::optional<XServer::Window> XServer::wait_for(const std::string& title,
                                                 std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        auto w = windows(title);
        if (!w.empty()) return w.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::pair<int, int> XServer::size(Window w) {
    guard(dpy_);
    // Zeroed, so a window that has gone gives 0 by 0 instead of leftover values.
    XWindowAttributes a{};
    XGetWindowAttributes(d(dpy_), w, &a);
    return {a.width, a.height};
}

void XServer::close(Window w) {
    guard(dpy_);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d(dpy_), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d(dpy_), "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends this to the client that created the window. That
    // program runs its own close handling and may keep the window, so callers wait for it to go.
    XSendEvent(d(dpy_), w, False, NoEventMask, &ev);
    XFlush(d(dpy_));
}

bool XServer::wait_gone(Window w, std::chrono::seconds limit) {
    guard(dpy_);
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        XWindowAttributes a;
        // A window that is destroyed fails the query; one withdrawn is unmapped.
        bool shown = XGetWindowAttributes(d(dpy_), w, &a) && a.map_state == IsViewable;
        if (!shown) return true;
        // Tested after the look, so even a limit of zero looks once.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::pair<int, int> XServer::position(Window w) {
    guard(dpy_);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(d(dpy_), w, DefaultRootWindow(d(dpy_)), 0, 0, &x, &y, &child);
    return {x, y};
}

void XServer::raise(Window w) {
    guard(dpy_);
    XRaiseWindow(d(dpy_), w);
    XSync(d(dpy_), False);
}

bool XServer::focus(Window w) {
    return run({"xdotool", "windowfocus", "--sync", std::to_string(w)});
}

bool XServer::click(int x, int y) {
    return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

bool XServer::move_pointer(int x, int y) {
    return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

bool XServer::type(const std::string& text) {
    // A character the keyboard lacks gets a spare key of its own first, kept
    // for good: xdotool would remap one key per character while typing, and a
    // busy program reading the key late would read the next character's.
    guard(dpy_);
    Display* dp = d(dpy_);
    int first = 0, last = 0, per = 0;
    XDisplayKeycodes(dp, &first, &last);
    bool changed = false;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        // The first byte gives the length, the rest six bits each. For 第 (E7 AC AC) the length is
        // 3, E7 & 0F is 7, and two steps of shifting by six give 7B2C.
        int len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        unsigned long cp = len == 1 ? c : c & (0x7f >> len);
        for (int k = 1; k < len && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3f);
        i += len;
        if (cp < 0x80) continue;
        // The X rule for Unicode characters: 7B2C becomes keysym 01007B2C.
        const KeySym ks = 0x01000000 | cp;
        if (XKeysymToKeycode(dp, ks) != 0) continue;
        // Read anew for every missing character, because the key that looked empty last time has
        // since been taken.
        KeySym* map = XGetKeyboardMapping(dp, first, last - first + 1, &per);
        int spare = 0;
        for (int kc = last; kc >= first && !spare; --kc) {
            bool empty = true;
            for (int j = 0; j < per; ++j) empty = empty && map[(kc - first) * per + j] == NoSymbol;
            if (empty) spare = kc;
        }
        XFree(map);
        if (!spare) return false;
        // The same symbol with and without Shift, so the key's meaning does not depend on it.
        KeySym both[2] = {ks, ks};
        XChangeKeyboardMapping(dp, spare, 2, both, 1);
        XSync(dp, False);
        changed = true;
    }
    if (changed) XSync(dp, False);
    // The "--" keeps text that starts with a dash from being read as an option.
    return run({"xdotool", "type", "--delay", "8", "--", text});
}

bool XServer::key(const std::string& name) {
    return run({"xdotool", "key", "--", name});
}

bool XServer::screenshot(Window w, const std::string& png) {
    return run({"import", "-window", std::to_string(w), png});
}

bool XServer::run(std::vector<std::string> argv) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server_.name().c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        // execvp needs the closing null; the pointers stay good because argv lives in the child's
        // own copy.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string XServer::name_of(Window w) {
    guard(dpy_);
    Atom utf8 = XInternAtom(d(dpy_), "UTF8_STRING", False);
    Atom net_name = XInternAtom(d(dpy_), "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts units of four bytes, so up to 4096 bytes of title are read. A window
    // without this property gives an empty name.
    if (XGetWindowProperty(d(dpy_), w, net_name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

}  // namespace test_support
