// config.ini: reading a list of 10,000 books, and 1,000 appends in a row to
// it through the real append (whole read, new file beside, flush, rename).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/bookshelf.hpp"
#include "app/config_text.hpp"
#include "platform/platform.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

namespace {
namespace fs = std::filesystem;

std::string ten_thousand_books() {
    std::string text = config_text::to_crlf(data);
    for (int i = 0; i < 10000; ++i)
        text += "\r\nAdd>{電子書 " + std::to_string(i) + "}~{C:\\Books\\書架\\book" +
                std::to_string(i) + "\\reader.exe}";
    return text;
}

void put(const std::string& bytes) {
    std::ofstream(config, std::ios::binary) << bytes;
}

// One folder for the whole run; config points into it.
struct Setting {
    Setting() {
        test_support::ensure_display();
        tk::init("config_bench");
        dir = test_support::make_temp_dir("pagrovo-bench");
        root_dir = dir.string();
        config = platform::join(root_dir, "config.ini");
    }
    ~Setting() { fs::remove_all(dir); }
    fs::path dir;
};

Setting& setting() {
    static Setting s;
    return s;
}

void BM_ReadTenThousandBooks(benchmark::State& state) {
    setting();
    bookshelf shelf{bookshelf::no_main_t{}};
    const std::string text = ten_thousand_books();
    put(text);
    for (auto _ : state) {
        config_contents got = shelf.read_config_file();
        if (got.names.size() != 10000) state.SkipWithError("wrong number of books");
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["books"] = 10000;
}
BENCHMARK(BM_ReadTenThousandBooks)->Unit(benchmark::kMillisecond);

// The quick search's way: plain texts, no boxes, no reload between books.
void BM_ThousandAppends(benchmark::State& state) {
    setting();
    bookshelf shelf{bookshelf::no_main_t{}};
    const std::string start = ten_thousand_books();
    // The notes go to standard output: away with them, the report stays readable.
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        state.PauseTiming();
        put(start);
        dup2(null, 1);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            if (!shelf.add_book_to_config(shelf.window, "新書 " + std::to_string(i),
                                          "D:\\found\\" + std::to_string(i) + "\\book.exe", true,
                                          true))
                state.SkipWithError("append refused");
        state.PauseTiming();
        std::fflush(stdout);
        dup2(saved, 1);
        if (shelf.read_config_file().names.size() != 11000) state.SkipWithError("books missing");
        state.ResumeTiming();
    }
    close(null);
    close(saved);
    state.counters["appends"] =
        benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThousandAppends)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
