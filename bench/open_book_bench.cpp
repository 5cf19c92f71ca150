// Building an open-book window for long book lists, and the two ways of
// filling its list box: one insert per row, or all rows in one insert.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

namespace {

// Each name holds a space, braces and square brackets, all special to Tcl, so the rows aren't
// plain words: names(2) gives "電子書 {0} [x]" and "電子書 {1} [x]".
std::vector<std::string> names(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("電子書 {" + std::to_string(i) + "} [x]");
    return out;
}

void BM_OpenBookWindow(benchmark::State& state) {
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.book_name_list = names(int(state.range(0)));
    // The names double as the executables, which keeps the two lists the same length.
    shelf.book_executable_list = shelf.book_name_list;
    for (auto _ : state) {
        shelf.open_book_window();
        state.PauseTiming();
        // The last child of the root window is taken as the one just opened. It goes while the
        // clock is paused, so windows don't pile up from one iteration to the next.
        tk::call({"destroy", tk::call_list({"winfo", "children", "."}).back()});
        // Runs the events left over from the destruction here, so that they don't fall into the
        // next timed opening.
        tk::call({"update"});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenBookWindow)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_InsertRowByRow(benchmark::State& state) {
    auto rows = names(int(state.range(0)));
    for (auto _ : state) {
        // Creating and destroying the list box is timed here and in BM_InsertAllAtOnce alike, so
        // the two differ only in how the rows go in.
        std::string lb = tk::child(".", "lb");
        tk::call({"listbox", lb});
        for (const auto& r : rows) tk::call({lb, "insert", "end", r});
        tk::call({"destroy", lb});
    }
}
BENCHMARK(BM_InsertRowByRow)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_InsertAllAtOnce(benchmark::State& state) {
    auto rows = names(int(state.range(0)));
    for (auto _ : state) {
        std::string lb = tk::child(".", "lb");
        tk::call({"listbox", lb});
        // All rows become words of a single command: 100 rows make one call of 103 words. Building
        // this vector is part of the measured time.
        std::vector<std::string> words = {lb, "insert", "end"};
        words.insert(words.end(), rows.begin(), rows.end());
        tk::call(words);
        tk::call({"destroy", lb});
    }
}
BENCHMARK(BM_InsertAllAtOnce)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    test_support::ensure_display();
    platform::hold_back_library_modules();
    picture_io::ready();
    tk::init(argv[0]);
    fs::path dir = test_support::make_temp_dir("pagrovo-bench");
    fs::create_directories(dir / "assets");
    fs::copy_file(fs::path(SOURCE_DIR) / "src/embedded/pictures/open_book.ico",
                  dir / "assets/open_book.ico");
    root_dir = dir.string();
    // Takes the benchmark library's own flags out of argv; it has to come before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(dir);
    return 0;
}
