/*
 * Loads picture files through libvips and turns them into 8-bit RGBA bytes. A picture goes from
 * open or open_for_size through scale to pixels; libvips puts off most of the work until the bytes
 * are asked for, so a damaged file may be reported by pixels and not at opening. The openers,
 * scale and pixels turn libvips failures into tk::Error and empty the library's error buffer, so
 * that old text does not turn up in a later message.
 */
#include "app/picture_io.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "tk/tk.hpp"

namespace picture_io {
namespace {

vips::VOption* load_options() {
    // A picture cut short is a failure, not a half-grey picture.
    return vips::VImage::option()
        ->set("access", VIPS_ACCESS_SEQUENTIAL)
        ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

void ready() {
    static std::once_flag once;
    // A throw leaves the flag unset, so the next call tries to start the library again.
    std::call_once(once, [] {
        if (VIPS_INIT("pagrovo")) {
            std::string text = trimmed(vips_error_buffer());
            vips_error_clear();
            throw tk::Error(text);
        }
        // Pictures are read once each; the operation cache only holds memory.
        vips_cache_set_max(0);
    });
}

std::string take_error(const vips::VError& e) {
    std::string text = trimmed(e.what());
    vips_error_clear();
    return text;
}

// Bands are counted after the colour conversion, which can change their number: a grey picture
// comes out with three and then gains an opaque alpha.
vips::VImage to_rgba(vips::VImage img) {
    if (img.interpretation() != VIPS_INTERPRETATION_sRGB)
        img = img.colourspace(VIPS_INTERPRETATION_sRGB);
    if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
    if (img.bands() == 3) img = img.bandjoin_const({255});
    if (img.bands() > 4) img = img.extract_band(0, vips::VImage::option()->set("n", 4));
    return img;
}

vips::VImage open(const std::string& path) {
    ready();
    try {
        return vips::VImage::new_from_file(path.c_str(), load_options());
    } catch (const vips::VError& e) {
        throw tk::Error(take_error(e));
    }
}

vips::VImage open_for_size(const std::string& path, int width, int height) {
    ready();
    try {
        const char* loader = vips_foreign_find_load(path.c_str());
        if (!loader) throw tk::Error(trimmed(vips_error_buffer()));
        vips::VImage img = vips::VImage::new_from_file(path.c_str(), load_options());
        if (std::strstr(loader, "Jpeg") && width > 0 && height > 0) {
            double factor = std::min(double(img.width()) / width, double(img.height()) / height);
            // The smaller ratio decides, so neither side is decoded below the wanted size: 4000 x
            // 3000 for 500 x 300 gives min(8, 10) = 8, decoded as 500 x 375, and scale does the
            // rest. A ratio of 3 falls back to 2.
            int shrink = factor >= 8 ? 8 : factor >= 4 ? 4 : factor >= 2 ? 2 : 1;
            if (shrink > 1)
                img = vips::VImage::new_from_file(path.c_str(),
                                                  load_options()->set("shrink", shrink));
        }
        return img;
    } catch (const vips::VError& e) {
        throw tk::Error(take_error(e));
    } catch (const tk::Error&) {
        vips_error_clear();
        throw;
    }
}

vips::VImage scale(vips::VImage img, int width, int height, VipsKernel kernel) {
    if (width < 1 || height < 1) throw tk::Error("picture size must be at least 1 x 1");
    try {
        // Asked before to_rgba, which gives opaque pictures a fourth band too.
        const bool alpha = img.has_alpha();
        img = to_rgba(img);
        if (img.width() == width && img.height() == height) return img;
        const double h = double(width) / img.width(), v = double(height) / img.height();
        auto resize = [&](const vips::VImage& in) {
            return in.resize(h, vips::VImage::option()->set("vscale", v)->set("kernel", kernel));
        };
        // The other branch computes in floating point, hence its rint: the cast alone would cut
        // fractions off.
        if (!alpha) {
            // Opaque: scale the colour bands alone, in 8 bits.
            img = resize(img.extract_band(0, vips::VImage::option()->set("n", 3)))
                      .bandjoin_const({255});
        } else {
            // Scaling straight colours would bleed the colour of fully
            // transparent pixels into the edges of what is visible.
            img = resize(img.premultiply()).unpremultiply().rint().cast(VIPS_FORMAT_UCHAR);
        }
        // Rounding of the output size may leave one pixel too many or too few.
        if (img.width() != width || img.height() != height)
            img = img.embed(0, 0, width, height,
                            vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
        return img;
    } catch (const vips::VError& e) {
        throw tk::Error(take_error(e));
    }
}

// Runs the whole pipeline. The buffer from write_to_memory belongs to the caller and is released
// with g_free once copied.
std::vector<unsigned char> pixels(const vips::VImage& rgba) {
    size_t size = 0;
    void* mem = nullptr;
    try {
        mem = rgba.write_to_memory(&size);
    } catch (const vips::VError& e) {
        throw tk::Error(take_error(e));
    }
    std::vector<unsigned char> out(static_cast<unsigned char*>(mem),
                                   static_cast<unsigned char*>(mem) + size);
    g_free(mem);
    return out;
}

}  // namespace picture_io
