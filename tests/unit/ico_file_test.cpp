// Icon files: the largest entry, bitmaps of every depth with their masks,
// PNG entries passed on as they are, and damaged files refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures/ico.hpp"

namespace {

// Numbers in the file have the low byte first: 40 becomes 28 00. put32 builds on this by writing
// the low half first.
void put16(std::string& s, uint32_t v) {
    s += char(v & 0xff);
    s += char(v >> 8 & 0xff);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A bitmap entry: header, palette, colour rows and mask rows, bottom first.
std::string dib(int w, int h, int bits, const std::vector<uint32_t>& palette,
                const std::vector<std::string>& rows_top_first,
                const std::vector<std::string>& mask_top_first) {
    std::string s;
    put32(s, 40);
    put32(s, w);
    // The stored height counts colour rows and mask rows together, so a 2 x 2 icon has 4 here.
    put32(s, h * 2);
    put16(s, 1);
    put16(s, bits);
    put32(s, 0);
    put32(s, 0);
    put32(s, 0);
    put32(s, 0);
    put32(s, uint32_t(palette.size()));
    put32(s, 0);
    for (uint32_t c : palette) put32(s, c);  // 0x00RRGGBB stored as B G R 0
    // Rows are given from the top and written in reverse. The caller has to pad them to a multiple
    // of four bytes.
    for (auto it = rows_top_first.rbegin(); it != rows_top_first.rend(); ++it) s += *it;
    for (auto it = mask_top_first.rbegin(); it != mask_top_first.rend(); ++it) s += *it;
    return s;
}

std::string icon(const std::vector<std::pair<std::pair<int, int>, std::string>>& entries,
                 int bits = 32) {
    std::string s;
    put16(s, 0);
    put16(s, 1);
    put16(s, uint32_t(entries.size()));
    // Pictures start after the 6-byte header and 16 bytes per entry, at 38 for two entries. The
    // offset then grows by the length of the picture just entered, which is right because the
    // pictures are appended in the same order.
    uint32_t offset = 6 + 16 * uint32_t(entries.size());
    for (const auto& [size, data] : entries) {
        // The size field is one byte, so 256 is stored as 0.
        s += char(size.first == 256 ? 0 : size.first);
        s += char(size.second == 256 ? 0 : size.second);
        s += '\0';
        s += '\0';
        put16(s, 1);
        put16(s, bits);
        put32(s, uint32_t(data.size()));
        put32(s, offset);
        offset += uint32_t(data.size());
    }
    for (const auto& e : entries) s += e.second;
    return s;
}

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += char(v);
    return s;
}

std::vector<unsigned char> px(std::initializer_list<int> v) {
    return {v.begin(), v.end()};
}

TEST(IcoFile, EightBitPaletteWithMask) {
    // 2 x 2: red green / blue red; the bottom-right pixel masked out.
    auto d =
        dib(2, 2, 8, {0xff0000, 0x00ff00, 0x0000ff}, {bytes({0, 1, 0, 0}), bytes({2, 0, 0, 0})},
            {bytes({0, 0, 0, 0}), bytes({0x40, 0, 0, 0})});
    auto p = ico::decode(icon({{{2, 2}, d}}, 8));
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 2);
    EXPECT_TRUE(p.png.empty());
    // Mask bit 0x40 is the second pixel from the left. It sets alpha to 0 and leaves the colour,
    // here palette entry 0, in place.
    EXPECT_EQ(p.rgba, px({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0}));
}

TEST(IcoFile, OneAndFourBitPalettes) {
    // 0xa0 is 1010 0000, read from the high bit: entries 1, 0, 1.
    auto one = dib(3, 1, 1, {0x000000, 0xffffff}, {bytes({0xa0, 0, 0, 0})}, {bytes({0, 0, 0, 0})});
    EXPECT_EQ(ico::decode(icon({{{3, 1}, one}}, 1)).rgba,
              px({255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}));
    // The high half of 0x21 is the left pixel, so entry 2 comes before entry 1.
    auto four = dib(2, 1, 4, {0x000000, 0x111111, 0x222222}, {bytes({0x21, 0, 0, 0})},
                    {bytes({0, 0, 0, 0})});
    EXPECT_EQ(ico::decode(icon({{{2, 1}, four}}, 4)).rgba,
              px({0x22, 0x22, 0x22, 255, 0x11, 0x11, 0x11, 255}));
}

TEST(IcoFile, ThirtyTwoBitUsesItsAlphaOrElseTheMask) {
    // B G R A per pixel.
    auto with_alpha =
        dib(2, 1, 32, {}, {bytes({1, 2, 3, 128, 4, 5, 6, 0})}, {bytes({0xc0, 0, 0, 0})});
    // Mask 0xc0 covers both pixels, yet the first keeps its alpha of 128, because a picture with
    // alpha of its own does not use the mask.
    EXPECT_EQ(ico::decode(icon({{{2, 1}, with_alpha}})).rgba, px({3, 2, 1, 128, 6, 5, 4, 0}));
    // With both alpha bytes 0 the picture counts as having no alpha; the mask decides, and 0x40
    // hides the second pixel.
    auto no_alpha = dib(2, 1, 32, {}, {bytes({1, 2, 3, 0, 4, 5, 6, 0})}, {bytes({0x40, 0, 0, 0})});
    EXPECT_EQ(ico::decode(icon({{{2, 1}, no_alpha}})).rgba, px({3, 2, 1, 255, 6, 5, 4, 0}));
}

TEST(IcoFile, TwentyFourBitRowsArePadded) {
    auto d = dib(1, 2, 24, {}, {bytes({10, 20, 30, 0}), bytes({40, 50, 60, 0})},
                 {bytes({0, 0, 0, 0}), bytes({0, 0, 0, 0})});
    EXPECT_EQ(ico::decode(icon({{{1, 2}, d}}, 24)).rgba, px({30, 20, 10, 255, 60, 50, 40, 255}));
}

TEST(IcoFile, LargestEntryWinsAndPngIsPassedOn) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
    auto small = dib(1, 1, 32, {}, {bytes({0, 0, 0, 255})}, {bytes({0, 0, 0, 0})});
    // The PNG data stops being a PNG after its signature, so this also shows that decode takes the
    // size from the directory and not from the picture.
    auto p = ico::decode(icon({{{1, 1}, small}, {{256, 256}, png}}));
    EXPECT_EQ(p.width, 256);
    EXPECT_EQ(p.height, 256);
    EXPECT_EQ(p.png, png);
    EXPECT_TRUE(p.rgba.empty());
}

TEST(IcoFile, ShippedIconsDecode) {
    for (const char* name : {"quenmark.ico", "Bookshelf.ico", "search_icon.ico"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(SOURCE_DIR) + "/src/embedded/pictures/" + name,
                         std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration. A file that
        // cannot be opened gives an empty string, which decode refuses with an exception.
        std::string file((std::istreambuf_iterator<char>(in)), {});
        auto p = ico::decode(file);
        EXPECT_GT(p.width, 0);
        EXPECT_TRUE(!p.png.empty() || p.rgba.size() == size_t(p.width) * p.height * 4);
    }
}

TEST(IcoFile, DamagedFilesAreRefused) {
    // This icon has 74 bytes: 6 + 16 + 40 + 8 + 4. Cutting off 12 removes the pixels and the mask,
    // and a length of 30 leaves 8 bytes of the picture's own header.
    auto good = icon(
        {{{2, 1}, dib(2, 1, 32, {}, {bytes({1, 2, 3, 4, 5, 6, 7, 8})}, {bytes({0, 0, 0, 0})})}});
    const std::vector<std::string> bad = {
        "",
        "not an icon at all",
        bytes({0, 0, 1, 0, 0, 0}),         // no entries
        bytes({0, 0, 1, 0, 5, 0, 0, 0}),   // entries missing
        good.substr(0, good.size() - 12),  // pixels cut short
        good.substr(0, 30),                // entry beyond the end
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(ico::decode(bad[i]), std::runtime_error);
    }
    EXPECT_FALSE(ico::looks_like_ico("\x89PNG"));
    // The 6-byte header alone is enough here, so true does not promise that decode will succeed.
    EXPECT_TRUE(ico::looks_like_ico(good.substr(0, 6)));
}

}  // namespace
