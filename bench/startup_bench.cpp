// Start-up to the main window mapped, with the shipped pictures and a default
// config.ini, against a small Python/Tk/Pillow program that loads the same
// seven pictures the same way; with the peak memory of each process. Both
// again with a large progressive JPEG as background. Then the timeline of our
// start: the marks that the timeline build of the program writes, against
// the moment the process was started.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace {
namespace fs = std::filesystem;

const char* kTitle = "Pagrovo>第二代";
const int kTurns = 15, kLargeTurns = 7;
fs::path g_top;
Display* g_dpy = nullptr;

// One start-up setting: a folder with assets/ and config.ini.
struct Setting {
    const char* name;
    fs::path dir;
    std::string background;  // empty for none
};
Setting g_plain{"plain", {}, {}}, g_large{"large background", {}, {}};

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

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long long ns_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One start in the setting's folder: seconds until the window with the title
// is mapped; the peak memory of the process once it has ended. With err set,
// standard error goes to that file, and started_ns gets the start's moment.
double start_once(const std::vector<std::string>& argv, const Setting& at, long& peak_kb,
                  const fs::path& err = {}, long long* started_ns = nullptr) {
    XSelectInput(g_dpy, DefaultRootWindow(g_dpy), SubstructureNotifyMask);
    XSync(g_dpy, True);
    const long long t0 = ns_now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(at.dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(err.empty() ? null : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (started_ns) *started_ns = t0;
    double seconds = -1;
    Window shown = 0;
    int status = 0;
    rusage use{};
    while (!shown) {
        if (!XPending(g_dpy)) {
            // A start that ends without a window is reported, not waited for.
            if (wait4(pid, &status, WNOHANG, &use) == pid) {
                std::fprintf(stderr, "%s ended (status %d) without a window\n", argv[0].c_str(),
                             status);
                std::exit(3);
            }
            pollfd x{ConnectionNumber(g_dpy), POLLIN, 0};
            poll(&x, 1, 5);
            continue;
        }
        XEvent ev;
        XNextEvent(g_dpy, &ev);
        if (ev.type == MapNotify && title_of(ev.xmap.window) == kTitle) {
            seconds = double(ns_now() - t0) * 1e-9;
            shown = ev.xmap.window;
        }
    }
    XSelectInput(g_dpy, DefaultRootWindow(g_dpy), NoEventMask);
    close_window(shown);
    wait4(pid, &status, 0, &use);
    peak_kb = std::max(peak_kb, use.ru_maxrss);
    return seconds;
}

std::vector<std::string> ours() {
    return {PAGROVO_BINARY};
}
std::vector<std::string> python(const Setting& s) {
    std::vector<std::string> argv{"/usr/bin/python3", SOURCE_DIR "/bench/startup_tk.py"};
    if (!s.background.empty()) argv.push_back(s.background);
    return argv;
}

void run(benchmark::State& state, const std::vector<std::string>& argv, const Setting& at) {
    Result into;
    for (auto _ : state) {
        double s = start_once(argv, at, into.peak_kb);
        state.SetIterationTime(s);
        into.seconds.push_back(s);
    }
    state.counters["peak_kB"] = double(into.peak_kb);
}

void BM_StartupOurs(benchmark::State& state) {
    run(state, ours(), g_plain);
}
void BM_StartupPythonTk(benchmark::State& state) {
    run(state, python(g_plain), g_plain);
}
void BM_StartupOursLargeBackground(benchmark::State& state) {
    run(state, ours(), g_large);
}
void BM_StartupPythonTkLargeBackground(benchmark::State& state) {
    run(state, python(g_large), g_large);
}
BENCHMARK(BM_StartupOurs)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupPythonTk)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupOursLargeBackground)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupPythonTkLargeBackground)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A photograph-like picture of a modern camera's size: smooth shading, edges
// and fine grain, saved as a progressive JPEG.
void make_large_background(const fs::path& path) {
    platform::hold_back_library_modules();
    picture_io::ready();
    const int w = 5640, h = 3172;
    auto xy = vips::VImage::xyz(w, h);
    auto x = xy[0], y = xy[1];
    auto r = (x / double(w) * 255);
    auto g = ((x * 0.013).sin() * (y * 0.009).cos() * 90 + 128);
    auto b = (((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2)).pow(0.5) * 0.4 % 255);
    auto grain = vips::VImage::gaussnoise(w, h, vips::VImage::option()->set("sigma", 6));
    auto img = (r.bandjoin(g).bandjoin(b) + grain)
                   .cast(VIPS_FORMAT_UCHAR)
                   .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    img.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 85)->set("interlace", true));
}

void make_setting(Setting& s) {
    s.dir = g_top / (s.background.empty() ? "plain" : "large");
    fs::create_directories(s.dir);
    test_support::install_assets(s.dir);
    std::string text = data;
    if (!s.background.empty()) text += "SetBackground>" + s.background + "\n";
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(s.dir / "config.ini", std::ios::binary) << crlf;
}

// Ours against the script, starts taken in turns so that a busy moment of the
// machine weighs on both alike.
void compare(const Setting& s, int turns) {
    Result a, b;
    for (int i = 0; i < turns; ++i) {
        a.seconds.push_back(start_once(ours(), s, a.peak_kb));
        b.seconds.push_back(start_once(python(s), s, b.peak_kb));
    }
    std::printf(
        "\n%s, in turns, median of %d each:\nstart-up to mapped: ours %.1f ms, Python/Tk/Pillow "
        "%.1f ms, %.2fx faster\n"
        "peak memory: ours %ld kB, Python/Tk/Pillow %ld kB, ratio %.2f\n",
        s.name, turns, a.median() * 1000, b.median() * 1000, b.median() / a.median(), a.peak_kb,
        b.peak_kb, double(a.peak_kb) / double(b.peak_kb));
}

// Where the time of our start goes: the median moment of every mark.
void timeline_of(const Setting& s, int turns) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> at;
    Result mapped;
    const fs::path err = g_top / "timeline.txt";
    for (int i = 0; i < turns; ++i) {
        long long t0 = 0;
        mapped.seconds.push_back(
            start_once({PAGROVO_TIMELINE_BINARY}, s, mapped.peak_kb, err, &t0));
        std::istringstream in(slurp(err));
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string tag, what;
            long long ns = 0;
            if (!(words >> tag >> ns) || tag != "@timeline") continue;
            std::getline(words >> std::ws, what);
            if (!at.count(what)) order.push_back(what);
            at[what].push_back(double(ns - t0) * 1e-6);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("\ntimeline of our start, %s, median of %d starts:\n", s.name, turns);
    std::printf("timeline %s: process started 0.0 ms\n", s.name);
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& what : order) rows.push_back({median(at[what]), what});
    rows.push_back({mapped.median() * 1000, "window mapped"});
    std::stable_sort(rows.begin(), rows.end());
    for (const auto& [ms, what] : rows)
        std::printf("timeline %s: %s %.1f ms\n", s.name, what.c_str(), ms);
}

}  // namespace

int main(int argc, char** argv) {
    test_support::ensure_display();
    g_dpy = XOpenDisplay(nullptr);
    if (!g_dpy) return 2;
    g_top = test_support::make_temp_dir("pagrovo-bench");
    g_large.background = (g_top / "large.jpg").string();
    // Made in a child: a started program's peak memory counts the peak of
    // the process it was forked from.
    if (pid_t maker = fork(); maker == 0) {
        make_large_background(g_large.background);
        _exit(0);
    } else {
        int status = 0;
        waitpid(maker, &status, 0);
        if (status != 0) return 2;
    }
    make_setting(g_plain);
    make_setting(g_large);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    compare(g_plain, kTurns);
    compare(g_large, kLargeTurns);
    timeline_of(g_plain, kTurns);
    timeline_of(g_large, kLargeTurns);
    benchmark::Shutdown();
    XCloseDisplay(g_dpy);
    fs::remove_all(g_top);
    return 0;
}
