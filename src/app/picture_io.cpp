#include "app/picture_io.hpp"

#include <mutex>

#include "tk/tk.hpp"

namespace picture_io {

void ready() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("pagrovo")) throw tk::Error(vips_error_buffer());
        // Pictures are read once each; the operation cache only holds memory.
        vips_cache_set_max(0);
    });
}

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
        return vips::VImage::new_from_file(path.c_str(),
                                           vips::VImage::option()->set("access",
                                                                       VIPS_ACCESS_SEQUENTIAL));
    } catch (const vips::VError& e) {
        throw tk::Error(e.what());
    }
}

std::vector<unsigned char> pixels(const vips::VImage& rgba) {
    size_t size = 0;
    void* mem = nullptr;
    try {
        mem = rgba.write_to_memory(&size);
    } catch (const vips::VError& e) {
        throw tk::Error(e.what());
    }
    std::vector<unsigned char> out(static_cast<unsigned char*>(mem),
                                   static_cast<unsigned char*>(mem) + size);
    g_free(mem);
    return out;
}

}  // namespace picture_io
