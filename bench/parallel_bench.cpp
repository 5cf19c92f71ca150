// Four folder scans and four cache copies started together: how late a 30 ms
// timer fires on the interface thread meanwhile, and how long the runs take.
// With --round-trip: the time of one hand-over round trip instead (bench/run
// runs it pinned to one CPU as well).
#include <fcntl.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

namespace {
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int kRuns = 4;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// A tree of folders of empty files; one file in each folder is a hit.
void make_tree(const fs::path& top, int folders, int files, int bytes) {
    std::string content(size_t(bytes), 'x');
    for (int d = 0; d < folders; ++d) {
        fs::path folder = top / ("folder" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < files; ++f)
            std::ofstream(folder / (f == 0 ? "book.exe" : "file" + std::to_string(f) + ".txt"))
                << content;
    }
}

struct lateness {
    std::vector<double> late;  // ms past each tick's due time
    clock_type::time_point due;
    std::string cmd;
    bool stop = false;
};

void round_trip() {
    constexpr int kTrips = 20000;
    std::atomic<bool> done{false};
    double took = 0;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) tk::on_ui([] {});  // warm
        auto t0 = clock_type::now();
        for (int i = 0; i < kTrips; ++i) tk::on_ui([] {});
        took = ms_since(t0);
        done = true;
    });
    while (!done) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
    worker.join();
    std::printf("hand-over round trip: %.2f us on %d CPUs\n", took * 1000 / kTrips,
                platform::usable_cpus());
}

}  // namespace

int main(int argc, char** argv) {
    test_support::ensure_display();
    platform::hold_back_library_modules();
    picture_io::ready();
    tk::init(argv[0]);
    if (argc > 1 && std::strcmp(argv[1], "--round-trip") == 0) {
        round_trip();
        return 0;
    }
    const fs::path dir = test_support::make_temp_dir("pagrovo-parallel-bench");
    fs::create_directories(dir / "assets");
    for (const char* icon : {"download.ico", "search_icon.ico"})
        fs::copy_file(fs::path(SOURCE_DIR) / "src/embedded/pictures" / icon, dir / "assets" / icon);
    root_dir = dir.string();
    fs::current_path(dir);
    // The scans walk 50,000 files each; the copies take 10,000 files of 4 kB.
    make_tree(dir / "scan", 500, 100, 0);
    for (int i = 0; i < kRuns; ++i)
        make_tree(dir / ("books" + std::to_string(i)), 500, 20, 4 << 10);
    tk::call({"proc", "::tk_messageBox", "args", "return ok"});
    tk::call({"proc", "::tk_chooseDirectory", "args", "return $::pgbench_tree"});
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.search_icon = (dir / "assets/search_icon.ico").string();
    shelf.download_icon = (dir / "assets/download.ico").string();

    // The per-file notes go where a console-less run sends them.
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);

    const auto t0 = clock_type::now();
    std::vector<double> scan_ms(kRuns, -1), cache_ms(kRuns, -1);
    // A scan ends by closing its progress window, a copy its cache window.
    std::vector<tk::Alive> scanning;
    for (int i = 0; i < kRuns; ++i) {
        std::string top = tk::child(".", "search");
        tk::call({"toplevel", top});
        shelf.found_list = tk::new_var(top, "found_list");
        tk::set_list(shelf.found_list, {});
        shelf.search_book(top, (dir / "scan").string(), std::vector<std::string>{"book"});
        scanning.push_back(tk::watch(tk::call_list({"winfo", "children", top}).at(0)));
    }
    // The copies start as the scans begin to walk, after their two seconds.
    const auto walk = t0 + std::chrono::seconds(2);
    while (clock_type::now() < walk) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
    const auto c0 = clock_type::now();
    std::vector<tk::Alive> caches;
    for (int i = 0; i < kRuns; ++i) {
        tk::set_var("::pgbench_tree", (dir / ("books" + std::to_string(i))).string());
        shelf.cache_book();
        std::string top = tk::call_list({"winfo", "children", "."}).back();
        caches.push_back(tk::watch(top));
        std::string start = tk::call_list({"pack", "slaves", top}).at(1);
        tk::call({start, "invoke"});
    }

    lateness timer;
    timer.cmd = tk::command([&](const auto&) {
        timer.late.push_back(std::max(
            0.0,
            -std::chrono::duration<double, std::milli>(timer.due - clock_type::now()).count()));
        if (timer.stop) return;
        timer.due = clock_type::now() + std::chrono::milliseconds(30);
        tk::call({"after", "30", timer.cmd});
    });
    timer.due = clock_type::now() + std::chrono::milliseconds(30);
    tk::call({"after", "30", timer.cmd});

    auto all_done = [&] {
        bool done = true;
        for (int i = 0; i < kRuns; ++i) {
            if (!scanning[i] && scan_ms[i] < 0) scan_ms[i] = ms_since(t0);
            if (!caches[i] && cache_ms[i] < 0) cache_ms[i] = ms_since(c0);
            done = done && scan_ms[i] >= 0 && cache_ms[i] >= 0;
        }
        return done;
    };
    while (!all_done()) Tcl_DoOneEvent(TCL_ALL_EVENTS);
    timer.stop = true;
    // A tick still waiting is at least this late.
    timer.late.push_back(std::max(
        0.0, -std::chrono::duration<double, std::milli>(timer.due - clock_type::now()).count()));
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);

    std::sort(timer.late.begin(), timer.late.end());
    const double worst = timer.late.empty() ? 0 : timer.late.back();
    const double p99 = timer.late.empty() ? 0 : timer.late[timer.late.size() * 99 / 100];
    // The scans' walks, without their two seconds' wait.
    const double scans = *std::max_element(scan_ms.begin(), scan_ms.end()) - 2000;
    const double copies = *std::max_element(cache_ms.begin(), cache_ms.end());
    std::printf("timer: %zu ticks, late by at most %.1f ms (99th percentile %.1f ms)\n",
                timer.late.size(), worst, p99);
    std::printf(
        "four scans of 50,000 files walked in %.0f ms, four copies of 10,000 files in "
        "%.0f ms\n",
        scans, copies);
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
