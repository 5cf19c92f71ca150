/*
 * Turns PNG bytes held in memory into 8-bit RGBA through libpng, which pulls them from a source by
 * way of read_bytes. decode has read_header set the conversions and report the size, then lays out
 * the rows for read_rows to fill. Failures jump from on_error to the setjmp of the helper that is
 * running, which returns false; decode then frees the structs and throws the saved text.
 */
#include "pictures/png.hpp"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace png_file {
namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct source {
    std::string_view bytes;
    size_t at = 0;
    char error[200] = "";
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<source*>(png_get_io_ptr(png));
    // at never passes the size, so the subtraction cannot wrap; png_error does not return.
    if (s->bytes.size() - s->at < n) png_error(png, "file cut short");
    std::memcpy(out, s->bytes.data() + s->at, n);
    s->at += n;
}

void on_error(png_structp png, png_const_charp text) {
    auto* s = static_cast<source*>(png_get_error_ptr(png));
    std::strncpy(s->error, text, sizeof s->error - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng leaves by longjmp on a failure: these frames hold nothing that
// needs destroying.
bool read_header(png_structp png, png_infop info, png_uint_32* w, png_uint_32* h) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    png_set_expand(png);  // palette, low bit depths and tRNS
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the conversions above to info; without it the row size checked below would still be
    // the stored one.
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == *w * 4;
}

bool read_rows(png_structp png, png_bytep* rows) {
    // Needs a jump target of its own: read_header has returned, and jumping into its frame would
    // be undefined.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

}  // namespace

bool looks_like_png(std::string_view head) {
    return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
}

bool size_of(std::string_view file, int& width, int& height) {
    // The signature takes 8 bytes and the chunk length 4, then come the type at 12, the width at
    // 16 and the height at 20, both big-endian: 00 00 01 00 is 256.
    if (file.size() < 24 || !looks_like_png(file) || file.substr(12, 4) != "IHDR") return false;
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
               uint32_t(uint8_t(file[at + 2])) << 8 | uint32_t(uint8_t(file[at + 3]));
    };
    const uint32_t w = u32(16), h = u32(20);
    if (w == 0 || h == 0 || w > 1u << 20 || h > 1u << 20) return false;
    width = int(w);
    height = int(h);
    return true;
}

picture decode(std::string_view file) {
    source src{file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::runtime_error("out of memory");
    }
    png_set_read_fn(png, &src, read_bytes);
    picture out;
    png_uint_32 w = 0, h = 0;
    bool ok = read_header(png, info, &w, &h);
    if (ok) {
        out.width = int(w);
        out.height = int(h);
        out.rgba.resize(size_t(w) * h * 4);
        std::vector<png_bytep> rows(h);
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.rgba.data() + size_t(y) * w * 4;
        ok = read_rows(png, rows.data());
    }
    // Runs on success and failure alike, before the throw; the error text lives in src and
    // outlasts it.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) throw std::runtime_error(src.error[0] ? src.error : "unreadable PNG file");
    return out;
}

}  // namespace png_file
