// The folder scan over 100,000 files in 1,000 folders (100 hits), against
// `find TREE -name book.exe` and the same per-file steps in Python/tkinter
// (bench/scan_compare.py). Times start when the walk starts: the scan's
// two-second wait before it is not counted (the clock starts when the worker
// starts the progress animation, just before the walk; Python's likewise).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tcl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "xvfb.hpp"

// POSIX leaves this declaration to the program. run() passes it to posix_spawn, so child processes
// get the environment as main() left it.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int kFolders = 1000, kFilesPerFolder = 100, kHits = 100;
// A double, so the per-file divisions below keep their fraction; 100,000 is held exactly, which
// lets python_run compare with !=.
constexpr double kFiles = double(kFolders) * kFilesPerFolder;

fs::path g_tree;
bookshelf* g_shelf = nullptr;
// Filled by note_best under the keys "scan", "find", "python" and "python_var". A benchmark that
// did not run has no entry, and main() relies on that.
std::map<std::string, double> g_best;  // seconds of the fastest run

void note_best(const std::string& name, double secs) {
    auto it = g_best.find(name);
    if (it == g_best.end() || secs < it->second) g_best[name] = secs;
}

// The marker is written last and beside the tree, not in it: a build cut short is wiped and
// redone, and the walk never meets the marker. A finished tree is reused without a look inside, so
// new counts take effect only once the marker is removed.
fs::path make_tree() {
    fs::path top = fs::temp_directory_path() / "pagrovo-scan-bench-tree";
    fs::path complete = top.string() + ".complete";
    if (fs::exists(complete)) return top;
    fs::remove_all(top);
    for (int d = 0; d < kFolders; ++d) {
        fs::path folder = top / ("group" + std::to_string(d % 10)) / ("folder" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            // Every tenth folder (1000 / 100) gets a hit: 0, 10, up to 990, all of them under
            // group0. The hit takes the place of file50.txt, so a folder still holds 100 files.
            // The count comes out as kHits only while kHits divides kFolders.
            bool hit = f == 50 && d % (kFolders / kHits) == 0;
            std::string name =
                hit ? "book.exe" : "file" + std::to_string(f) + (f % 2 ? ".exe" : ".txt");
            std::ofstream(folder / name);
        }
    }
    // The braces matter: with parentheses this would declare a new variable named complete and
    // create no file.
    std::ofstream{complete};
    return top;
}

// The real scan, as "開始搜索" starts it, with standard output to /dev/null.
void BM_scan(benchmark::State& state) {
    for (auto _ : state) {
        std::string top = tk::child(".", "bench");
        tk::call({"toplevel", top});
        g_shelf->found_list = tk::new_var(top, "found_list");
        // Set before the write trace is added, so that this first write does not count as the end
        // of the scan.
        tk::set_list(g_shelf->found_list, {});
        clock_type::time_point start, end;
        bool done = false;
        std::string on_end =
            tk::command([&](const auto&) { end = clock_type::now(), done = true; }, top);
        tk::call({"trace", "add", "variable", g_shelf->found_list, "write", on_end});

        // Text still buffered must go out before descriptor 1 is redirected, or it would end up in
        // /dev/null.
        std::fflush(stdout);
        int saved = dup(1), null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        g_shelf->search_book(top, g_tree.string(), std::vector<std::string>{"book"});
        // The scan's window must already exist as the first child of top when search_book returns;
        // at(0) throws otherwise.
        std::string window = tk::call_list({"winfo", "children", top}).at(0), bar;
        for (const auto& c : tk::call_list({"winfo", "children", window}))
            if (tk::call({"winfo", "class", c}) == "TProgressbar") bar = c;
        bool started = false;  // the first command to the bar is the animation's start
        std::string on_start = tk::command(
            [&](const auto&) {
                if (!started) start = clock_type::now(), started = true;
            },
            top);
        // An "enter" trace fires before the command itself runs. It is added in time because the
        // walk waits two seconds, and events are handled only in the loop below.
        tk::call({"trace", "add", "execution", bar, "enter", on_start});
        while (!done) Tcl_DoOneEvent(0);
        // Drops what the scan printed into /dev/null while descriptor 1 still points there;
        // flushed later, it would appear among the results.
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);

        if (tk::get_list(g_shelf->found_list).size() != kHits) state.SkipWithError("wrong hits");
        tk::call({"destroy", top});
        double secs = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(secs);
        note_best("scan", secs);
    }
    // Taken from the fastest run, not the average: 0.5 s would give 0.5 / 100,000 * 1e6 = 5 us.
    state.counters["us_per_file"] = g_best["scan"] / kFiles * 1e6;
}

// Runs argv with standard output to /dev/null and waits; the wall time.
double run(std::vector<std::string> args) {
    // The pointers lead into args, a copy owned by this call, which outlives the spawn. The list
    // must end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = clock_type::now();
    pid_t pid = 0;
    // No PATH search is done here, so argv[0] has to be a full path.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    double secs = std::chrono::duration<double>(clock_type::now() - start).count();
    // A child killed by a signal or ending with a nonzero status gives -1, which callers recognise
    // as a negative time.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? secs : -1;
}

void BM_find(benchmark::State& state) {
    for (auto _ : state) {
        double secs = run({"/usr/bin/find", g_tree.string(), "-name", "book.exe"});
        if (secs < 0) state.SkipWithError("find failed");
        state.SetIterationTime(secs);
        note_best("find", secs);
    }
    state.counters["us_per_file"] = g_best["find"] / kFiles * 1e6;
}

// key: "python" (label.config, as the scan's steps say) or "python_var"
// (a StringVar, the cheaper update the scan itself uses).
void python_run(benchmark::State& state, const std::string& key) {
    fs::path result = fs::temp_directory_path() / "pagrovo-scan-bench-python.txt";
    for (auto _ : state) {
        // Without this, a script that wrote nothing would be credited with the previous run's
        // numbers.
        fs::remove(result);
        std::vector<std::string> args{"/usr/bin/python3", SOURCE_DIR "/bench/scan_compare.py",
                                      g_tree.string(), result.string()};
        if (key == "python_var") args.push_back("textvariable");
        // Only success matters here; the time reported is the one the script measured itself,
        // which leaves out the interpreter's start.
        if (run(args) < 0) state.SkipWithError("python failed");
        double secs = 0, files = 0, hits = 0;
        // The script writes seconds, files and hits in this order. If the file is missing, the
        // zeros stay and the next check reports it.
        std::ifstream(result) >> secs >> files >> hits;
        if (files != kFiles || hits != kHits) state.SkipWithError("python saw another tree");
        state.SetIterationTime(secs);
        note_best(key, secs);
    }
    state.counters["us_per_file"] = g_best[key] / kFiles * 1e6;
}
void BM_python_tkinter(benchmark::State& state) {
    python_run(state, "python");
}
void BM_python_tkinter_textvariable(benchmark::State& state) {
    python_run(state, "python_var");
}

BENCHMARK(BM_scan)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_python_tkinter)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_python_tkinter_textvariable)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    test_support::ensure_display();
    // Python buffers its output then, as a program without console would.
    unsetenv("PYTHONUNBUFFERED");
    platform::hold_back_library_modules();
    picture_io::ready();
    tk::init(argv[0]);
    g_tree = make_tree();
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.search_icon = SOURCE_DIR "/src/embedded/pictures/search_icon.ico";
    // Points to a local of main(), which is still alive while the benchmarks run.
    g_shelf = &shelf;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Looks with count() first, since g_best[k] alone would insert a zero entry and make the
    // checks below take a skipped benchmark for one that ran.
    auto per_file = [](const char* k) { return g_best.count(k) ? g_best[k] / kFiles * 1e6 : 0; };
    std::printf(
        "\nper file, fastest run: scan %.1f us, python/tkinter %.1f us (with a StringVar %.1f "
        "us), find %.2f us\n",
        per_file("scan"), per_file("python"), per_file("python_var"), per_file("find"));
    // A ratio is printed only when both sides ran, as a benchmark filter can leave one out.
    if (g_best.count("scan") && g_best.count("python"))
        std::printf("python/tkinter takes %.2fx as long as the scan (target 1.5x, aim 2x)\n",
                    g_best["python"] / g_best["scan"]);
    if (g_best.count("scan") && g_best.count("python_var"))
        std::printf("python/tkinter with a StringVar takes %.2fx as long as the scan\n",
                    g_best["python_var"] / g_best["scan"]);
    if (g_best.count("scan") && g_best.count("find"))
        std::printf("the scan takes %.1fx as long as find\n", g_best["scan"] / g_best["find"]);
    return 0;
}
