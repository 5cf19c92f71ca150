// Start-up to the main window mapped, with the shipped pictures and a default
// config.ini, against a small Python/Tk/Pillow program that loads the same
// seven pictures the same way; with the peak memory of each process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace {
namespace fs = std::filesystem;

// start_once compares window titles with this byte for byte, and set_fields in bookshelf.cpp gives
// the main window the same text. Both measured programs have to show it.
const char* kTitle = "Pagrovo>第二代";
fs::path g_dir;
Display* g_dpy = nullptr;

// Samples of one program in seconds, with the highest memory peak over its starts in kB.
struct Result {
    std::vector<double> seconds;
    long peak_kb = 0;
    // Sorts a copy, so the samples keep the order they were taken in. 15 samples give the eighth
    // smallest; an even number gives the upper of the middle two, s[2] for 4.
    double median() const {
        auto s = seconds;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
};
Result g_ours, g_python;

std::string title_of(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    // The length of 256 counts 32-bit units, so up to 1024 bytes of title are read. A window
    // without the property gives an empty string.
    if (XGetWindowProperty(g_dpy, w, XInternAtom(g_dpy, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(g_dpy, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

// Asks the window to close the way a window manager does, so that the program ends through its own
// exit path.
void close_window(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(g_dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(g_dpy, "WM_DELETE_WINDOW", False));
    XSendEvent(g_dpy, w, False, NoEventMask, &ev);
    // start_once blocks in wait4 next and sends nothing more to the X server, so a request left in
    // Xlib's buffer would never reach the program.
    XFlush(g_dpy);
}

// One start: seconds until the window with the title is mapped; the peak
// memory of the process once it has ended.
double start_once(const std::vector<std::string>& argv, long& peak_kb) {
    // Map events of top-level windows are selected before the fork, so even a very quick start
    // cannot be missed.
    XSelectInput(g_dpy, DefaultRootWindow(g_dpy), SubstructureNotifyMask);
    // Throws away events left from the start before, whose MapNotify could otherwise be taken for
    // this one.
    XSync(g_dpy, True);
    // Taken before the fork, so creating the process and loading the program count as start-up.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with _exit, which neither runs the parent's exit handlers nor flushes
        // its copied output buffers.
        if (chdir(g_dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    double seconds = -1;
    Window shown = 0;
    while (!shown) {
        XEvent ev;
        XNextEvent(g_dpy, &ev);
        if (ev.type == MapNotify && title_of(ev.xmap.window) == kTitle) {
            // The clock is read after title_of, so the question to the X server about the title is
            // part of the time, for both programs alike.
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            shown = ev.xmap.window;
        }
    }
    XSelectInput(g_dpy, DefaultRootWindow(g_dpy), NoEventMask);
    close_window(shown);
    int status = 0;
    rusage use{};
    // wait4 reports the usage of this one child, while getrusage would give the largest of all
    // children waited for so far.
    wait4(pid, &status, 0, &use);
    peak_kb = std::max(peak_kb, use.ru_maxrss);
    return seconds;
}

void run(benchmark::State& state, const std::vector<std::string>& argv, Result& into) {
    for (auto _ : state) {
        long peak = 0;
        double s = start_once(argv, peak);
        // The time from start_once replaces the loop's own, which would also include closing the
        // window and waiting for the exit.
        state.SetIterationTime(s);
        into.seconds.push_back(s);
        into.peak_kb = std::max(into.peak_kb, peak);
    }
    state.counters["peak_kB"] = double(into.peak_kb);
}

void BM_StartupOurs(benchmark::State& state) {
    run(state, {PAGROVO_BINARY}, g_ours);
}
void BM_StartupPythonTk(benchmark::State& state) {
    run(state, {"/usr/bin/python3", SOURCE_DIR "/bench/startup_tk.py"}, g_python);
}
BENCHMARK(BM_StartupOurs)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupPythonTk)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    test_support::ensure_display();
    g_dpy = XOpenDisplay(nullptr);
    if (!g_dpy) return 2;
    g_dir = test_support::make_temp_dir("pagrovo-bench");
    test_support::install_assets(g_dir);
    std::string text;
    // The default text gets the line breaks that write_text_file would give it: "a\nb" becomes
    // "a\r\nb". The stream is binary, so they are written unchanged.
    for (char c : data) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(g_dir / "config.ini", std::ios::binary) << text;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratio from starts taken in turns, so that a busy moment of the
    // machine weighs on both alike.
    g_ours = {};
    // Samples and peaks of the benchmark runs are dropped here, so the printed figures come from
    // the alternating starts alone.
    g_python = {};
    for (int i = 0; i < 15; ++i) {
        g_ours.seconds.push_back(start_once({PAGROVO_BINARY}, g_ours.peak_kb));
        g_python.seconds.push_back(
            start_once({"/usr/bin/python3", SOURCE_DIR "/bench/startup_tk.py"}, g_python.peak_kb));
    }
    if (!g_ours.seconds.empty() && !g_python.seconds.empty())
        std::printf(
            "\nin turns, median of 15 each:\nstart-up to mapped: ours %.1f ms, Python/Tk/Pillow "
            "%.1f ms, %.2fx faster\n"
            "peak memory: ours %ld kB, Python/Tk/Pillow %ld kB, ratio %.2f\n",
            g_ours.median() * 1000, g_python.median() * 1000, g_python.median() / g_ours.median(),
            g_ours.peak_kb, g_python.peak_kb, double(g_ours.peak_kb) / double(g_python.peak_kb));
    benchmark::Shutdown();
    XCloseDisplay(g_dpy);
    fs::remove_all(g_dir);
    return 0;
}
