// Small picture files for tests, written with the image library.
#pragma once

#include <filesystem>
#include <fstream>
#include <vector>
#include <vips/vips8>

#include "pictures/vips.hpp"

namespace test_support {

// As PNG whatever the file name says.
inline void save_png(const vips::VImage& img, const std::filesystem::path& path) {
    void* buf = nullptr;
    size_t size = 0;
    img.write_to_buffer(".png", &buf, &size);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(buf), size);
    g_free(buf);
}

// A picture of one colour; rgba has 3 (no alpha) or 4 values.
inline void write_png(const std::filesystem::path& path, int w, int h,
                      const std::vector<double>& rgba) {
    picture_io::ready();
    auto img = (vips::VImage::black(w, h) + rgba).cast(VIPS_FORMAT_UCHAR);
    img = img.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    save_png(img, path);
}

// Random RGB pixels: a file that does not compress to almost nothing.
inline vips::VImage noise(int w, int h) {
    picture_io::ready();
    auto band = [&] { return vips::VImage::gaussnoise(w, h) * 3 + 128; };
    return band()
        .bandjoin(band())
        .bandjoin(band())
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

inline void write_noise_png(const std::filesystem::path& path, int w, int h) {
    save_png(noise(w, h), path);
}

}  // namespace test_support
