#include "pictures/vips.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "pictures/ico.hpp"
#include "platform/platform.hpp"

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

// Icon files are read here rather than through the library's ImageMagick
// loader, whose start costs more time and memory than the whole main window.
std::optional<vips::VImage> open_icon(const std::string& path) {
    auto p = ico::read(path, true);
    if (!p) return {};
    if (!p->png.empty())
        // Decoded at once: the image must not outlive the bytes it is read from.
        return vips::VImage::new_from_buffer(p->png, "").copy_memory();
    return vips::VImage::new_from_memory(p->rgba.data(), p->rgba.size(), p->width, p->height, 4,
                                         VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

// Where the library keeps its optional loaders (PDF, HEIF, JPEG XL, slide
// scanners, ImageMagick's): beside the library itself. Windows builds carry
// their loaders inside the library, and have no such folder.
std::string module_dir() {
    const std::string lib = platform::library_folder(reinterpret_cast<const void*>(&vips_init));
    if (lib.empty()) return {};
    return lib + "vips-modules-" + std::to_string(VIPS_MAJOR_VERSION) + "." +
           std::to_string(VIPS_MINOR_VERSION);
}

std::once_flag g_modules_once;

// The optional loaders, for a picture that the built-in ones do not know.
void load_modules() {
    std::call_once(g_modules_once, [] {
        const std::string suffix = "." + platform::module_suffix();
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(module_dir(), ec))
            if (e.path().extension() == suffix) platform::load_module(platform::to_utf8(e.path()));
    });
}

// The library starts without its optional loaders: they pull in some forty
// libraries, which would cost every start time and memory for pictures it
// rarely meets. main points the library at a prefix without them
// (platform::hold_back_library_modules) before any thread exists;
// load_modules brings them in on first need.
int start_library() {
    return VIPS_INIT("pagrovo");
}

}  // namespace

void ready() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The library's short-lived worker threads would each get a malloc
        // arena of their own that keeps its memory: every opened window
        // would leave a little behind.
        platform::limit_malloc_arenas();
        if (start_library()) {
            std::string text = trimmed(vips_error_buffer());
            vips_error_clear();
            throw Error(text);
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

vips::VImage to_rgb(vips::VImage img) {
    if (img.interpretation() != VIPS_INTERPRETATION_sRGB)
        img = img.colourspace(VIPS_INTERPRETATION_sRGB);
    if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
    if (img.bands() > 3) img = img.extract_band(0, vips::VImage::option()->set("n", 3));
    return img;
}

vips::VImage to_rgba(vips::VImage img) {
    if (img.interpretation() != VIPS_INTERPRETATION_sRGB)
        img = img.colourspace(VIPS_INTERPRETATION_sRGB);
    if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
    if (img.bands() == 3) img = img.bandjoin_const({255});
    if (img.bands() > 4) img = img.extract_band(0, vips::VImage::option()->set("n", 4));
    return img;
}

namespace {

// A name whose end the library would take as load options ("wall[1]").
bool ends_in_options(const std::string& path) {
    return !path.empty() && path.back() == ']';
}

// The loader for the file, from its content. The file is opened here, once,
// as a source of bytes: its name is never read as load options, and a file
// that cannot be opened gives one failure, not one for every loader tried.
const char* find_loader(const std::string& path, VipsSource*& source) {
    source = nullptr;
    if (!std::filesystem::exists(platform::to_path(path)))
        throw Error("VipsForeignLoad: file \"" + path + "\" does not exist");
    source = vips_source_new_from_file(path.c_str());
    if (!source) throw Error(trimmed(vips_error_buffer()));
    const char* loader = vips_foreign_find_load_source(source);
    if (!loader && std::filesystem::is_regular_file(platform::to_path(path))) {
        vips_error_clear();
        load_modules();
        loader = vips_foreign_find_load_source(source);
    }
    // A few rare formats are read from named files only: through the name
    // when it cannot be mistaken for options.
    if (!loader && !ends_in_options(path)) {
        vips_error_clear();
        loader = vips_foreign_find_load(path.c_str());
        if (loader) {
            VIPS_UNREF(source);
            return loader;
        }
    }
    if (!loader) {
        VIPS_UNREF(source);
        throw Error("VipsForeignLoad: \"" + path + "\" is not a known file format");
    }
    return loader;
}

// Opens the picture with the loader that find_loader chose.
vips::VImage load(const std::string& path, VipsSource* source, vips::VOption* options) {
    if (!source) return vips::VImage::new_from_file(path.c_str(), options);
    return vips::VImage::new_from_source(vips::VSource(source, vips::NOSTEAL), "", options);
}

}  // namespace

vips::VImage open(const std::string& path) {
    return open_for_size(path, 0, 0);
}

vips::VImage open_for_size(const std::string& path, int width, int height) {
    ready();
    vips_error_clear();
    VipsSource* source = nullptr;
    try {
        if (auto icon = open_icon(path)) return *icon;
        const char* loader = find_loader(path, source);
        vips::VImage img = load(path, source, load_options());
        if (std::strstr(loader, "Jpeg") && width > 0 && height > 0) {
            double factor = std::min(double(img.width()) / width, double(img.height()) / height);
            int shrink = factor >= 8 ? 8 : factor >= 4 ? 4 : factor >= 2 ? 2 : 1;
            if (shrink > 1) {
                // A fresh source: the first load has read the header from this one.
                VipsSource* again = source ? vips_source_new_from_file(path.c_str()) : nullptr;
                if (source && !again) throw Error(trimmed(vips_error_buffer()));
                VIPS_UNREF(source);
                source = again;
                img = load(path, source, load_options()->set("shrink", shrink));
            }
        }
        VIPS_UNREF(source);
        return img;
    } catch (const vips::VError& e) {
        VIPS_UNREF(source);
        throw Error(take_error(e));
    } catch (const Error&) {
        VIPS_UNREF(source);
        vips_error_clear();
        throw;
    }
}

// The largest factor left to the filter once a box filter took the bulk.
const int kMostReduced = 8;

std::vector<unsigned char> scale_to_rgba(vips::VImage img, int width, int height,
                                         VipsKernel kernel) {
    if (width < 1 || height < 1) throw Error("picture size must be at least 1 x 1");
    try {
        const bool alpha = img.has_alpha();
        img = alpha ? to_rgba(img) : to_rgb(img);
        auto resample = [&](vips::VImage in) {
            // The filter's reach grows with the factor, and the library
            // refuses a reach of more than some hundreds of pixels (a tiny
            // first size of the main area): a box filter takes the bulk of
            // a large factor first, the filter only the rest.
            const int bulk_h = std::max(1, in.width() / (width * kMostReduced));
            const int bulk_v = std::max(1, in.height() / (height * kMostReduced));
            if (bulk_h > 1 || bulk_v > 1) in = in.shrink(bulk_h, bulk_v);
            const double h = double(in.width()) / width, v = double(in.height()) / height;
            vips::VImage out = in;
            if (h >= 1 && v >= 1) {
                // Shrinking on both axes: the kernel widened by the factor,
                // as an area filter does, in one pass that overlaps decoding.
                if (h != 1 || v != 1)
                    out = in.reduce(h, v, vips::VImage::option()->set("kernel", kernel));
            } else {
                out = in.resize(
                    1 / h, vips::VImage::option()->set("vscale", 1 / v)->set("kernel", kernel));
            }
            // Rounding of the output size may leave one pixel too many or few.
            if (out.width() != width || out.height() != height)
                out = out.embed(0, 0, width, height,
                                vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
            return out;
        };
        if (!alpha) return pixels(resample(img).bandjoin_const({255}));
        // Scaling straight colours would bleed the colour of fully transparent
        // pixels into the edges of what is visible, so the colours are scaled
        // premultiplied by their alpha, in 8 bits like the pictures themselves.
        auto px = pixels(img);
        for (size_t i = 0; i < px.size(); i += 4)
            for (int c = 0; c < 3; ++c) px[i + c] = (px[i + c] * px[i + 3] + 127) / 255;
        auto premultiplied = vips::VImage::new_from_memory(px.data(), px.size(), img.width(),
                                                           img.height(), 4, VIPS_FORMAT_UCHAR);
        auto out = pixels(resample(premultiplied));
        for (size_t i = 0; i < out.size(); i += 4) {
            const unsigned a = out[i + 3];
            for (int c = 0; c < 3; ++c)
                out[i + c] = a ? std::min(255u, (out[i + c] * 255u + a / 2) / a) : 0;
        }
        return out;
    } catch (const vips::VError& e) {
        throw Error(take_error(e));
    }
}

std::unique_lock<std::mutex> one_pipeline() {
    static std::mutex m;
    return std::unique_lock<std::mutex>(m);
}

std::vector<unsigned char> read_scaled(const std::string& path, int width, int height,
                                       VipsKernel kernel) {
    auto hold = one_pipeline();
    return scale_to_rgba(open_for_size(path, width, height), width, height, kernel);
}

std::vector<unsigned char> pixels(const vips::VImage& rgba) {
    size_t size = 0;
    void* mem = nullptr;
    try {
        mem = rgba.write_to_memory(&size);
    } catch (const vips::VError& e) {
        throw Error(take_error(e));
    }
    std::vector<unsigned char> out(static_cast<unsigned char*>(mem),
                                   static_cast<unsigned char*>(mem) + size);
    g_free(mem);
    return out;
}

}  // namespace picture_io
