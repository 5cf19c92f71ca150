#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "pictures/ico.hpp"
#include "pictures/library.hpp"
#include "pictures/pictures.hpp"
#ifdef PAGROVO_OWN_PNG
#include "pictures/png.hpp"
#endif
#include "pictures/scale.hpp"
#include "platform/platform.hpp"

namespace pictures {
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
    std::string bytes;
    if (ico::looks_like_ico(h)) {
        in.close();
        auto icon = ico::read(path, true);
        if (!icon) return {};
        if (icon->png.empty()) return std::move(*icon);
        bytes = std::move(icon->png);
    } else {
        if (!png_file::looks_like_png(h)) return {};
        int w = 0, hgt = 0;
        // Learnt from the header alone: a large picture is never read here.
        if (!png_file::size_of(h, w, hgt) || long(w) * hgt > kOwnPixels) return {};
        in.clear();
        in.seekg(0);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    try {
        return png_file::decode(bytes);
    } catch (const std::runtime_error& e) {
        throw Error(path + ": " + e.what());
    }
#endif
}

}  // namespace

std::vector<unsigned char> scaled(const std::string& path, int width, int height, filter f) {
    if (width < 1 || height < 1) throw Error("picture size must be at least 1 x 1");
    if (auto p = own(path)) {
        if (p->width == width && p->height == height) return std::move(p->rgba);
        return scale(*p, width, height, f);
    }
    std::vector<unsigned char> rgba;
    std::string error;
    if (!picture_library::get().read_scaled(path, width, height, f == filter::bicubic, rgba, error))
        throw Error(error);
    return rgba;
}

picture natural(const std::string& path) {
    if (auto p = own(path)) return std::move(*p);
    picture p;
    std::string error;
    if (!picture_library::get().read(path, p.width, p.height, p.rgba, error)) throw Error(error);
    return p;
}

std::vector<unsigned char> scale(const picture& p, int width, int height, filter f) {
    return rgba_scale::scale(p.rgba, p.width, p.height, width, height, f);
}

void check_icon(const std::string& path) {
    // A file that cannot be opened is left to the toolkit, which words it.
    ico::read(path, false);
}

file_stamp stamp_of(const std::string& path) {
    file_stamp s;
    std::error_code ec;
    const std::filesystem::path file = platform::to_path(path);
    s.known = std::filesystem::is_regular_file(file, ec);
    if (s.known) s.size = std::filesystem::file_size(file, ec);
    if (s.known && !ec) s.mtime = std::filesystem::last_write_time(file, ec);
    s.known = s.known && !ec;
    return s;
}

}  // namespace pictures
