#include <fstream>
#include <iterator>
#include <optional>

#include "pictures/ico.hpp"
#include "pictures/library.hpp"
#include "pictures/pictures.hpp"
#ifdef PAGROVO_OWN_PNG
#include "pictures/png.hpp"
#endif
#include "pictures/scale.hpp"
#include "platform/platform.hpp"

namespace picture_read {
namespace {

// Larger pictures are the library's: it decodes and scales them in parallel.
const long kOwnPixels = 1 << 20;

// The picture when it is one of the kinds read here; nothing otherwise, and
// for files that cannot be read at all, whose failure the library words.
std::optional<picture> own(const std::string& path) {
#ifndef PAGROVO_OWN_PNG
    // Built without libpng (the Windows build): every picture is the library's.
    (void)path;
    return {};
#else
    std::ifstream in(platform::to_path(path), std::ios::binary);
    // Enough for a PNG's header with its size.
    char head[24] = {};
    in.read(head, sizeof head);
    const std::string_view h(head, size_t(in.gcount()));
    if (h.size() < 8) return {};
    const bool png = png_file::looks_like_png(h), icon = ico::looks_like_ico(h);
    if (!png && !icon) return {};
    int w = 0, hgt = 0;
    // Learnt from the header alone: a large picture is never read here.
    if (png && (!png_file::size_of(h, w, hgt) || long(w) * hgt > kOwnPixels)) return {};
    in.clear();
    in.seekg(0);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    try {
        if (icon) {
            ico::picture p = ico::decode(bytes);
            if (p.png.empty()) return picture{p.width, p.height, std::move(p.rgba)};
            bytes = std::move(p.png);
        }
        png_file::picture p = png_file::decode(bytes);
        return picture{p.width, p.height, std::move(p.rgba)};
    } catch (const std::runtime_error& e) {
        throw picture_io::Error(path + ": " + e.what());
    }
#endif
}

}  // namespace

std::vector<unsigned char> scaled(const std::string& path, int width, int height, bool bicubic) {
    if (width < 1 || height < 1) throw picture_io::Error("picture size must be at least 1 x 1");
    if (auto p = own(path)) {
        if (p->width == width && p->height == height) return std::move(p->rgba);
        return rgba_scale::scale(
            p->rgba, p->width, p->height, width, height,
            bicubic ? rgba_scale::filter::bicubic : rgba_scale::filter::lanczos);
    }
    std::vector<unsigned char> rgba;
    std::string error;
    if (!picture_library::get().read_scaled(path, width, height, bicubic, rgba, error))
        throw picture_io::Error(error);
    return rgba;
}

picture natural(const std::string& path) {
    if (auto p = own(path)) return std::move(*p);
    picture p;
    std::string error;
    if (!picture_library::get().read(path, p.width, p.height, p.rgba, error))
        throw picture_io::Error(error);
    return p;
}

}  // namespace picture_read
