/*
 * Picks one picture out of an icon file and hands it over as its stored PNG bytes or as RGBA
 * pixels decoded from a bitmap. read opens the file and, when asked, turns away what does not
 * begin like an icon; decode chooses a directory entry and cuts out its bytes, which go to
 * decode_bitmap unless they carry the PNG signature. A failed check throws through bad, and read
 * rethrows it as pictures::Error with the path in front.
 */
#include "pictures/ico.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/platform.hpp"

namespace ico {
namespace {

[[noreturn]] void bad(const std::string& why) {
    throw std::runtime_error("invalid icon file: " + why);
}

// Little-endian and bounds-checked, so a field past the end throws instead of reading outside the
// bytes: 28 00 gives 40.
uint32_t u16(std::string_view s, size_t at) {
    if (at + 2 > s.size()) bad("cut short");
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8;
}
uint32_t u32(std::string_view s, size_t at) {
    return u16(s, at) | u16(s, at + 2) << 16;
}

struct entry {
    int width, height, bits;
    uint32_t size, offset;
};

// A device-independent bitmap without its file header: colour rows and the
// transparency mask, both bottom row first, each row padded to 4 bytes.
picture decode_bitmap(std::string_view dib) {
    const uint32_t header = u32(dib, 0);
    if (header < 40) bad("unknown bitmap header");
    const int32_t width = int32_t(u32(dib, 4));
    // The field counts colour and mask rows together, so a 32 x 32 icon stores 64; the size check
    // below turns away negative heights.
    const int32_t height = int32_t(u32(dib, 8)) / 2;  // colour rows, then mask rows
    const int bits = int(u16(dib, 14));
    const uint32_t compression = u32(dib, 16);
    uint32_t colours = u32(dib, 32);
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024) bad("bitmap size");
    if (compression != 0 && !(compression == 3 && bits == 32)) bad("compressed bitmap");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) bad("colour depth");
    if (bits <= 8 && colours == 0) colours = 1u << bits;
    if (bits > 8) colours = 0;
    if (colours > 256) bad("palette size");
    size_t at = header + (compression == 3 ? 12 : 0);
    const size_t palette = at;
    at += size_t(colours) * 4;
    // Bits rounded up to whole 32-bit words: 17 pixels at 24 bits are 408 bits, so 13 words or 52
    // bytes.
    const size_t row = (size_t(width) * bits + 31) / 32 * 4;
    const size_t mask_row = (size_t(width) + 31) / 32 * 4;
    const size_t pixels = at, mask = at + row * height;
    // The pixel loop indexes dib unchecked and relies on this: palette and colour rows end at
    // mask. A missing mask is tolerated.
    if (mask > dib.size()) bad("cut short");
    const bool has_mask = mask + mask_row * height <= dib.size();

    picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    // Set only by 32-bit pixels; a picture whose alpha bytes are all zero counts as having no
    // alpha and falls back to the mask.
    bool any_alpha = false;
    for (int y = 0; y < height; ++y) {
        const size_t src = pixels + row * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            unsigned char* out = &p.rgba[(size_t(y) * width + x) * 4];
            uint8_t b, g, r, a = 255;
            if (bits <= 8) {
                const size_t bit = size_t(x) * bits;
                const unsigned byte = uint8_t(dib[src + bit / 8]);
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12,
                // so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is the index.
                const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A palette may hold fewer colours than the depth can index, and the read below
                // must stay inside it.
                if (index >= colours) bad("colour index");
                const size_t c = palette + size_t(index) * 4;
                b = uint8_t(dib[c]), g = uint8_t(dib[c + 1]), r = uint8_t(dib[c + 2]);
            } else {
                const size_t c = src + size_t(x) * (bits / 8);
                b = uint8_t(dib[c]), g = uint8_t(dib[c + 1]), r = uint8_t(dib[c + 2]);
                if (bits == 32) {
                    a = uint8_t(dib[c + 3]);
                    any_alpha = any_alpha || a != 0;
                }
            }
            out[0] = r, out[1] = g, out[2] = b, out[3] = a;
        }
    }
    // Without an alpha channel of its own, the mask says what is transparent.
    if (!any_alpha && has_mask) {
        for (int y = 0; y < height; ++y) {
            const size_t src = mask + mask_row * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const bool hidden = (uint8_t(dib[src + x / 8]) >> (7 - x % 8)) & 1;
                p.rgba[(size_t(y) * width + x) * 4 + 3] = hidden ? 0 : 255;
            }
        }
    }
    return p;
}

}  // namespace

bool looks_like_ico(std::string_view head) {
    return head.size() >= 6 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0 &&
           u16(head, 4) > 0;
}

picture decode(std::string_view file) {
    if (!looks_like_ico(file)) bad("no icon header");
    const uint32_t count = u16(file, 4);
    if (6 + size_t(count) * 16 > file.size()) bad("cut short");
    entry best{};
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 6 + size_t(i) * 16;
        entry e;
        // The size is one byte, so 256 is stored as 0.
        e.width = uint8_t(file[at]) ? uint8_t(file[at]) : 256;
        e.height = uint8_t(file[at + 1]) ? uint8_t(file[at + 1]) : 256;
        e.bits = int(u16(file, at + 6));
        e.size = u32(file, at + 8);
        e.offset = u32(file, at + 12);
        const long pixels = long(e.width) * e.height, best_pixels = long(best.width) * best.height;
        // Depth counts only between equal areas: 32 x 32 at 4 bits beats 16 x 16 at 32 bits. On a
        // full tie the earlier entry stays.
        if (!found || pixels > best_pixels || (pixels == best_pixels && e.bits > best.bits)) {
            best = e;
            found = true;
        }
    }
    // Only the chosen entry's range matters; one passed over may point anywhere.
    if (size_t(best.offset) + best.size > file.size() || best.size < 8) bad("cut short");
    std::string_view data = file.substr(best.offset, best.size);
    if (data.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        picture p;
        p.width = best.width;
        p.height = best.height;
        p.png.assign(data);
        return p;
    }
    return decode_bitmap(data);
}

std::optional<picture> read(const std::string& path, bool only_icons) {
    std::ifstream in(platform::to_path(path), std::ios::binary);
    if (!in) return {};
    if (only_icons) {
        // A folder, or any file that is no icon, is left to other readers.
        char head[6] = {};
        if (!in.read(head, sizeof head) || !looks_like_ico({head, sizeof head})) return {};
        in.seekg(0);
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    try {
        return decode(bytes);
    } catch (const std::runtime_error& e) {
        throw pictures::Error(path + ": " + e.what());
    }
}

}  // namespace ico
