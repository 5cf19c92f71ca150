// resize_picture of a large JPEG and PNG to the main area's size, against
// Pillow doing the same in the same run; with the PSNR of ours against its.
#include <benchmark/benchmark.h>
#include <tk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

namespace {
namespace fs = std::filesystem;

fs::path g_dir;
// kRepeats goes both to the benchmark as its iteration count and to the Pillow script. Being odd,
// it gives median() a true middle sample.
const int kWidth = 1280, kHeight = 750, kRepeats = 9;

// A photograph-like picture: smooth shading, edges and fine grain.
void make_sources() {
    platform::hold_back_library_modules();
    picture_io::ready();
    // Each pixel of xyz holds its own coordinates: band 0 is x, band 1 is y. The channels below
    // are formulas over them.
    auto xy = vips::VImage::xyz(4000, 3000);
    auto x = xy[0], y = xy[1];
    auto r = (x / 4000.0 * 255);
    auto g = ((x * 0.013).sin() * (y * 0.009).cos() * 90 + 128);
    // Distance from the centre, times 0.4, wrapped at 255. A corner is 2500 pixels away: 1000
    // wraps to 235. Each wrap, about every 637 pixels outwards, makes a hard ring, which gives the
    // scalers sharp edges to handle.
    auto b = (((x - 2000) * (x - 2000) + (y - 1500) * (y - 1500)).pow(0.5) * 0.4 % 255);
    auto grain = vips::VImage::gaussnoise(4000, 3000, vips::VImage::option()->set("sigma", 6));
    // The one-band grain is added to all three channels. The cast clips sums outside 0 to 255, and
    // the copy only labels the bands as sRGB without changing pixels.
    auto img = (r.bandjoin(g).bandjoin(b) + grain)
                   .cast(VIPS_FORMAT_UCHAR)
                   .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    img.write_to_file((g_dir / "photo.jpg").string().c_str(), vips::VImage::option()->set("Q", 90));
    img.write_to_file((g_dir / "photo.png").string().c_str());
}

struct Case {
    std::string file;
    resample method;
    std::string kernel() const { return method == resample::lanczos ? "lanczos" : "bicubic"; }
    // Gives for instance "photo.jpg/lanczos". It is the key into g_ours as well as the end of the
    // benchmark's name, so it must differ for each case.
    std::string name() const { return file + "/" + kernel(); }
};
const std::vector<Case> kCases = {{"photo.jpg", resample::lanczos},
                                  {"photo.jpg", resample::bicubic},
                                  {"photo.png", resample::lanczos},
                                  {"photo.png", resample::bicubic}};

// Filled by BM_ResizePicture and read by compare_with_pillow; a case left out by a benchmark
// filter has no entry.
std::map<std::string, double> g_ours;  // median seconds per scaling

// Sorts its own copy, so the caller's order stays. Nine samples give the one at index 4; an even
// count gives the upper of the middle two. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ResizePicture(benchmark::State& state, Case c) {
    bookshelf shelf{bookshelf::no_main_t{}};
    std::string path = (g_dir / c.file).string();
    std::vector<double> times;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto photo = shelf.resize_picture(path, kWidth, kHeight, c.method);
        benchmark::DoNotOptimize(photo);
        // The samples are kept here because the median is needed later. The clock is read before
        // photo is destroyed at the end of the loop body, so these times leave out its release.
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    g_ours[c.name()] = median(times);
}

// Repacks the photo as tight rows of four bytes per pixel, the layout psnr() compares. Tk's block
// points into the photo's own storage, so p must stay alive during the copy. Pitch steps a row,
// pixelSize a pixel and offset a channel: with a pitch of 5120 and a pixelSize of 4, pixel (2, 1)
// starts at byte 5128.
std::vector<unsigned char> photo_pixels(const tk::Photo& p) {
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(Tk_FindPhoto(tk::interp(), p.name().c_str()), &block);
    std::vector<unsigned char> out;
    for (int y = 0; y < block.height; ++y)
        for (int x = 0; x < block.width; ++x)
            for (int ch = 0; ch < 4; ++ch)
                out.push_back(
                    block.pixelPtr[y * block.pitch + x * block.pixelSize + block.offset[ch]]);
    return out;
}

// Over the colour channels; both pictures are opaque.
double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    // Pictures of different sizes, or a missing one, score 0.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Skips alpha, at indices 3, 7 and so on: its equal values would thin out the mean error
        // and raise the score.
        if (i % 4 == 3) continue;
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    // Identical pictures would divide by zero, so they get 99. A mean squared error of 1 gives
    // about 48.1 dB.
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / n));
}

std::string run_pillow(const Case& c, const fs::path& out) {
    std::string cmd = "/usr/bin/python3 '" SOURCE_DIR "/bench/pillow_resize.py' '" +
                      (g_dir / c.file).string() + "' " + std::to_string(kWidth) + " " +
                      std::to_string(kHeight) + " " + c.kernel() + " " + std::to_string(kRepeats) +
                      " '" + out.string() + "'";
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    return text;
}

void compare_with_pillow() {
    bookshelf shelf{bookshelf::no_main_t{}};
    std::printf("\n%-20s %10s %10s %8s %9s\n", "case", "ours ms", "Pillow ms", "ratio", "PSNR dB");
    for (const auto& c : kCases) {
        fs::path out = g_dir / ("pillow-" + c.kernel() + "-" + c.file + ".rgba");
        std::string said = run_pillow(c, out);
        // The script's output must begin with a number, taken as seconds; no output counts as 0.
        double pillow = said.empty() ? 0 : std::stod(said);
        std::ifstream in(out, std::ios::binary);
        std::vector<unsigned char> theirs((std::istreambuf_iterator<char>(in)), {});
        auto ours = photo_pixels(
            shelf.resize_picture((g_dir / c.file).string(), kWidth, kHeight, c.method));
        // Looks before indexing, because operator[] would add an entry for a case that never ran.
        double mine = g_ours.count(c.name()) ? g_ours[c.name()] : 0;
        // The ratio is Pillow's time over ours: 60 ms against 20 ms prints 3.00x, so above 1 means
        // ours is faster.
        std::printf("%-20s %10.1f %10.1f %7.2fx %9.1f\n", c.name().c_str(), mine * 1000,
                    pillow * 1000, mine > 0 ? pillow / mine : 0, psnr(ours, theirs));
    }
}

}  // namespace

int main(int argc, char** argv) {
    test_support::ensure_display();
    picture_io::ready();
    tk::init(argv[0]);
    g_dir = test_support::make_temp_dir("pagrovo-bench");
    root_dir = g_dir.string();
    make_sources();
    for (const auto& c : kCases)
        benchmark::RegisterBenchmark(("BM_ResizePicture/" + c.name()).c_str(), BM_ResizePicture, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kRepeats);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Needs the medians from the run above and the source pictures, so it stands between the run
    // and remove_all.
    compare_with_pillow();
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
