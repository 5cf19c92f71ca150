#include "x_server.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace testsupport {
namespace {
Display* d(void* p) {
    return static_cast<Display*>(p);
}
// Windows come and go while they are looked at; a vanished one is no failure.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

XServer::XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        // Nothing of the test's output stays open in the server.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24",
               "-nolisten", "tcp", (char*)nullptr);
        _exit(127);
    }
    ::close(fds[1]);
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
    ::close(fds[0]);
    if (num.empty()) return;
    name_ = ":" + num;
    XSetErrorHandler(ignore_errors);
    dpy_ = XOpenDisplay(name_.c_str());
}

XServer::~XServer() {
    if (dpy_) XCloseDisplay(d(dpy_));
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::vector<XServer::Window> XServer::windows(const std::string& title) {
    std::vector<Window> found;
    ::Window root_ret, parent;
    ::Window* kids = nullptr;
    unsigned n = 0;
    XSync(d(dpy_), False);
    if (!XQueryTree(d(dpy_), DefaultRootWindow(d(dpy_)), &root_ret, &parent, &kids, &n))
        return found;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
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
    XWindowAttributes a{};
    XGetWindowAttributes(d(dpy_), w, &a);
    return {a.width, a.height};
}

void XServer::close(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d(dpy_), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d(dpy_), "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d(dpy_), w, False, NoEventMask, &ev);
    XFlush(d(dpy_));
}

std::string XServer::name_of(Window w) {
    Atom utf8 = XInternAtom(d(dpy_), "UTF8_STRING", False);
    Atom net_name = XInternAtom(d(dpy_), "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d(dpy_), w, net_name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

}  // namespace testsupport
