// Start-up cost of the embedded pictures: writing the seventeen files from the
// block, packing them back into build/data.txt, and the base64 work alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "embedded/assets.hpp"
#include "embedded/rows.hpp"
#include "temp_folder.hpp"

namespace {
namespace fs = std::filesystem;

// Moves the process into a temporary folder of its own for as long as the object lives. The
// initializer of old runs before the constructor body, so it still records the folder the process
// came from.
struct InTempDir {
    fs::path old = fs::current_path(), dir;
    InTempDir() {
        dir = test_support::make_temp_dir("pagrovo-bench");
        fs::current_path(dir);
    }
    // The process leaves the folder before it is deleted, so it does not stand in a directory that
    // no longer exists.
    ~InTempDir() {
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

void BM_Extract(benchmark::State& state) {
    InTempDir tmp;
    for (auto _ : state) {
        // The name "assets" is relative, so the current folder is set again before each removal;
        // otherwise the delete would act on whatever folder is current.
        fs::current_path(tmp.dir);
        fs::remove_all("assets");
        embedded::auto_extract();
    }
    // Counts the embedded base64 text, not the smaller decoded pictures.
    state.SetBytesProcessed(state.iterations() * embedded::data.size());
}

void BM_Pack(benchmark::State& state) {
    InTempDir tmp;
    embedded::auto_extract();
    fs::current_path(tmp.dir);
    for (auto _ : state) embedded::auto_convert();
    state.SetBytesProcessed(state.iterations() * embedded::data.size());
}

void BM_DecodeBlock(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = 0;
        // Each line must parse, since the row is dereferenced directly. The summed sizes feed
        // DoNotOptimize, which keeps the decoding from being dropped as unused.
        for (auto line : embedded::split_lines(embedded::data))
            n += embedded::decode_base64(embedded::parse_row(line)->encoded_image).size();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * embedded::data.size());
}

}  // namespace

BENCHMARK(BM_Extract)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBlock)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The extraction's notes go to standard output; the report goes to stderr.
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
