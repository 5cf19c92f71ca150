// The cache window's copy of a large tree (10,000 files, 1 GiB, sizes from 0
// bytes to 64 MiB) against `cp -r` of the same tree, warm cache, same run.
// Prints the throughput ratio at the end; the target is at least 0.7.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "platform/walk.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

fs::path g_dir;   // root_dir of the run
fs::path g_tree;  // the tree that both copy
std::uint64_t g_bytes = 0;
int g_files = 0;
std::vector<double> g_cp, g_window;  // seconds per copy

// Sizes: a few large books, some mid-sized, thousands of small files and some
// empty ones; 1 GiB in all.
std::vector<std::uint64_t> sizes() {
    const std::uint64_t MiB = 1 << 20, total = 1024 * MiB;
    std::vector<std::uint64_t> out(8, 64 * MiB);
    out.insert(out.end(), 32, 8 * MiB);
    std::mt19937_64 rng(7);
    const int small = 10000 - int(out.size());
    std::uint64_t left = total - 8 * 64 * MiB - 32 * 8 * MiB;
    std::uniform_int_distribution<std::uint64_t> pick(0, 2 * left / small);
    std::vector<std::uint64_t> rest;
    std::uint64_t sum = 0;
    for (int i = 0; i < small; ++i) {
        std::uint64_t s = i % 50 == 0 ? 0 : pick(rng);
        rest.push_back(s);
        sum += s;
    }
    // Scale the small ones so that everything adds up to exactly 1 GiB.
    std::uint64_t acc = 0;
    for (auto& s : rest) {
        s = s * left / sum;
        acc += s;
    }
    rest.back() += left - acc;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

void make_tree(const fs::path& root) {
    std::vector<char> chunk(1 << 20);
    std::mt19937 rng(11);
    for (auto& c : chunk) c = char(rng());
    auto all = sizes();
    for (size_t i = 0; i < all.size(); ++i) {
        // 10 shelves of 10 sub-folders, 100 files each.
        fs::path folder =
            root / ("shelf" + std::to_string(i / 1000)) / ("book" + std::to_string(i / 100 % 10));
        if (i % 100 == 0) fs::create_directories(folder);
        std::ofstream out(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
        for (std::uint64_t left = all[i]; left > 0;) {
            std::uint64_t n = std::min<std::uint64_t>(left, chunk.size());
            out.write(chunk.data(), std::streamsize(n));
            left -= n;
        }
        g_bytes += all[i];
        ++g_files;
    }
}

void run_cp(const fs::path& from, const fs::path& to) {
    std::string prog = "cp", flag = "-r", a = from.string(), b = to.string();
    char* argv[] = {prog.data(), flag.data(), a.data(), b.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void fresh(const fs::path& to) {
    fs::remove_all(to);
    sync();
}

// The whole user path: open the window (the chooser answers the tree), press
// the start button, and wait until the run has closed the window.
double cache_window_copy(bookshelf& shelf) {
    shelf.cache_book();
    std::string top = tk::call_list({"winfo", "children", "."}).back();
    tk::call({"update"});
    std::string start = tk::call_list({"pack", "slaves", top}).at(1);
    // The per-file notes go where a console-less run sends them.
    std::fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    auto t0 = clock_type::now();
    tk::call({start, "invoke"});
    tk::call({"tkwait", "window", top});
    double took = seconds_since(t0);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return took;
}

// Each iteration copies the tree once with cp -r and once through the cache
// window, one right after the other, so both see the same machine; the time
// reported is the window's, the ratio is the median over the pairs.
void BM_CacheWindowAgainstCpR(benchmark::State& state) {
    bookshelf shelf{bookshelf::no_main_t{}};
    fs::path by_cp = g_dir / "cp_copy", by_window = g_dir / "cache" / g_tree.filename();
    for (auto _ : state) {
        fresh(by_cp);
        auto t0 = clock_type::now();
        run_cp(g_tree, by_cp);
        g_cp.push_back(seconds_since(t0));
        fs::remove_all(by_cp);
        fresh(by_window);
        g_window.push_back(cache_window_copy(shelf));
        state.SetIterationTime(g_window.back());
    }
    state.SetBytesProcessed(std::int64_t(g_bytes) * state.iterations());
    state.counters["cp_r_s"] = median(g_cp);
    state.counters["ratio"] = median(g_cp) / median(g_window);
    fs::remove_all(by_window);
}

// The walk and the file copies alone, without the window: what the interface
// round trips add is the difference to BM_CacheWindow.
void BM_CopyOnly(benchmark::State& state) {
    fs::path to = g_dir / "plain_copy";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(to);
        sync();
        state.ResumeTiming();
        platform::walk(g_tree.string(), [&](const platform::folder& f) {
            std::string dst_dir = platform::join(to.string(), f.rel);
            fs::create_directories(dst_dir);
            for (const auto& file : f.files)
                platform::copy_file(platform::to_path(platform::join(f.path, file)),
                                    platform::to_path(platform::join(dst_dir, file)));
        });
    }
    state.SetBytesProcessed(std::int64_t(g_bytes) * state.iterations());
    fs::remove_all(to);
}

// One status update as the worker makes it: a round trip to the interface,
// on a label shown in a window as the run's status label is.
void BM_StatusRoundTrip(benchmark::State& state) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    tk::call({"wm", "geometry", top, "500x320"});
    std::string label = tk::child(top, "l");
    tk::call({"label", label, "-font", "Arial 10", "-text", "等待中...."});
    tk::call({"pack", label});
    tk::call({"update"});
    const std::string stem = "拷貝" + (g_tree / "shelf3/book4/file").string();
    for (auto _ : state) {
        std::thread worker([&] {
            for (int i = 0; i < 1000; ++i) {
                std::string text = stem + std::to_string(i) + ".bin...";
                tk::on_ui([&] { tk::call({label, "configure", "-text", text}); });
            }
            tk::on_ui([] { tk::set_var("::pgbench_done", "1"); });
        });
        tk::call({"vwait", "::pgbench_done"});
        worker.join();
    }
    state.SetItemsProcessed(1000 * state.iterations());
    tk::call({"destroy", top});
}

}  // namespace

BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyOnly)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheWindowAgainstCpR)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    test_support::ensure_display();
    platform::hold_back_library_modules();
    picture_io::ready();
    tk::init(argv[0]);
    g_dir = test_support::make_temp_dir("pagrovo-cache-bench");
    fs::create_directories(g_dir / "assets");
    fs::copy_file(fs::path(SOURCE_DIR) / "src/embedded/pictures/download.ico",
                  g_dir / "assets/download.ico");
    root_dir = g_dir.string();
    fs::current_path(g_dir);
    g_tree = g_dir / "books";
    make_tree(g_tree);
    std::printf("tree: %d files, %.1f MiB\n", g_files, double(g_bytes) / (1 << 20));

    // Boxes answer at once; the chooser gives the tree.
    tk::set_var("::pgbench_tree", g_tree.string());
    tk::call({"proc", "::tk_messageBox", "args", "return ok"});
    tk::call({"proc", "::tk_chooseDirectory", "args", "return $::pgbench_tree"});
    // Warm cache: the tree is read once before anything is timed.
    run_cp(g_tree, g_dir / "warm");
    fs::remove_all(g_dir / "warm");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_cp.empty()) {
        double cp = median(g_cp), ours = median(g_window);
        std::printf("median of %zu pairs: cp -r %.3f s, cache window %.3f s per copy of %.0f MiB\n",
                    g_cp.size(), cp, ours, double(g_bytes) / (1 << 20));
        std::printf("throughput ratio (cache window / cp -r): %.2f (target >= 0.70)\n", cp / ours);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(g_dir);
    return 0;
}
