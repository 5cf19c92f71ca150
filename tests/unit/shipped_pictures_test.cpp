// Every shipped picture has the format and size the program promises, and
// the image library reads each of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "pictures/vips.hpp"
#include "temp_dir.hpp"

namespace {
namespace fs = std::filesystem;

// Selects which header layout FormatAndSize checks. The two icon kinds share the icon directory
// and differ in the image behind it.
enum class Kind { png_rgba, png_palette, ico_png, ico_bitmap, jpeg };

// The size is that of the decoded picture; for an icon it is also what the directory entry must
// say.
struct Picture {
    const char* file;
    Kind kind;
    int width, height;
};

// Has to list each file in the folder once, with the exact case of its name: adding or removing a
// picture without changing this table fails the first test below.
const Picture catalogue[] = {
    {"add_book.ico", Kind::ico_png, 256, 256},     {"add_book.png", Kind::png_rgba, 320, 320},
    {"beach_ball.png", Kind::png_rgba, 512, 512},  {"Bookshelf.ico", Kind::ico_png, 256, 256},
    {"download.ico", Kind::ico_png, 256, 256},     {"download.png", Kind::png_rgba, 512, 512},
    {"download2.png", Kind::png_rgba, 512, 512},   {"quenmark.ico", Kind::ico_bitmap, 32, 32},
    {"quenmark.png", Kind::png_palette, 32, 32},   {"IMG_0228.JPG", Kind::jpeg, 580, 369},
    {"open_book.ico", Kind::ico_png, 256, 256},    {"open_book.png", Kind::png_rgba, 320, 320},
    {"refresh.png", Kind::png_rgba, 512, 512},     {"search_icon.ico", Kind::ico_png, 256, 256},
    {"search_icon.png", Kind::png_rgba, 512, 512}, {"settings_icon.png", Kind::png_rgba, 72, 72},
    {"transparent.png", Kind::png_rgba, 512, 512},
};

// Built from the source folder set at compile time, so the tests do not depend on the working
// directory.
const fs::path folder = fs::path(SOURCE_DIR) / "src/embedded/pictures";

// Big-endian, as PNG and JPEG store numbers: 00 00 02 00 gives 512. Each byte passes through
// unsigned char, otherwise values from 80 up could turn negative and spoil the upper bits. A read
// past the end throws from at().
uint32_t be32(const std::string& b, size_t at) {
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b.at(i))); };
    return u(at) << 24 | u(at + 1) << 16 | u(at + 2) << 8 | u(at + 3);
}
// Little-endian, as icons and bitmaps store numbers: 20 00 gives 32.
uint32_t le16(const std::string& b, size_t at) {
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b.at(i))); };
    return u(at) | u(at + 1) << 8;
}
// The low half comes first; the shift binds tighter than the or.
uint32_t le32(const std::string& b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
unsigned byte(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b.at(at));
}

// Width, height, bit depth and colour type of a PNG starting at `at`.
void expect_png(const std::string& b, size_t at, int w, int h, unsigned colour_type,
                const char* file) {
    // After the 8-byte signature come the length and type of the first chunk, so IHDR stands at
    // 12, the width at 16 and the height at 20. These count from at, which is not zero for a PNG
    // inside an icon. A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(b.substr(at, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << file;
    ASSERT_EQ(b.substr(at + 12, 4), "IHDR") << file;
    EXPECT_EQ(be32(b, at + 16), uint32_t(w)) << file;
    EXPECT_EQ(be32(b, at + 20), uint32_t(h)) << file;
    EXPECT_EQ(byte(b, at + 24), 8u) << file;  // 8 bits per sample
    EXPECT_EQ(byte(b, at + 25), colour_type) << file;
}

// Each file must be in the table, and the counts must agree, so a file missing from the folder
// fails as well as one too many.
TEST(ShippedPictures, FolderHoldsExactlyTheCatalogue) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        ++n;
        bool known = false;
        for (const auto& p : catalogue) known |= e.path().filename() == p.file;
        EXPECT_TRUE(known) << e.path();
    }
    EXPECT_EQ(n, std::size(catalogue));
}

TEST(ShippedPictures, FormatAndSize) {
    for (const auto& p : catalogue) {
        const std::string b = test_support::read_bytes(folder / p.file);
        ASSERT_GT(b.size(), 64u) << p.file;
        switch (p.kind) {
            case Kind::png_rgba:
                // Colour type 6 is RGB with alpha; type 3, used below, is an index into a palette.
                expect_png(b, 0, p.width, p.height, 6, p.file);
                break;
            case Kind::png_palette:
                expect_png(b, 0, p.width, p.height, 3, p.file);
                break;
            case Kind::ico_png:
            case Kind::ico_bitmap: {
                EXPECT_EQ(le16(b, 0), 0u) << p.file;
                EXPECT_EQ(le16(b, 2), 1u) << p.file;  // an icon
                EXPECT_EQ(le16(b, 4), 1u) << p.file;  // one image
                // The icon directory keeps each side in one byte, where 0 stands for 256: 256 %
                // 256 is 0, and 32 stays 32.
                EXPECT_EQ(byte(b, 6), unsigned(p.width % 256)) << p.file;
                EXPECT_EQ(byte(b, 7), unsigned(p.height % 256)) << p.file;
                EXPECT_EQ(le16(b, 10), 1u) << p.file;  // planes
                // The single directory entry starts at byte 6, with the length of the image at 14
                // and its place in the file at 18. The image must end exactly where the file does.
                const uint32_t size = le32(b, 14), offset = le32(b, 18);
                EXPECT_EQ(offset + size, b.size()) << p.file;
                if (p.kind == Kind::ico_png) {
                    EXPECT_EQ(le16(b, 12), 32u) << p.file;
                    expect_png(b, offset, p.width, p.height, 6, p.file);
                } else {
                    EXPECT_EQ(le16(b, 12), 8u) << p.file;
                    EXPECT_EQ(le32(b, offset), 40u) << p.file;  // BITMAPINFOHEADER
                    EXPECT_EQ(le32(b, offset + 4), uint32_t(p.width)) << p.file;
                    EXPECT_EQ(le32(b, offset + 8), uint32_t(2 * p.height)) << p.file;  // + mask
                    EXPECT_EQ(le16(b, offset + 14), 8u) << p.file;
                    EXPECT_EQ(le32(b, offset + 16), 0u) << p.file;  // not compressed
                    // Zero colours in the header means the full table of 256 for 8 bits per pixel.
                    const uint32_t colours = le32(b, offset + 32) ? le32(b, offset + 32) : 256;
                    // The mask has one bit per pixel, with rows padded to 4 bytes: (32 + 31) / 32
                    // * 4 = 4. A 32 by 32 icon with 256 colours then takes 40 + 1024 + 1024 + 128
                    // = 2216 bytes.
                    const uint32_t mask_row = (p.width + 31) / 32 * 4;
                    EXPECT_EQ(size,
                              40 + 4 * colours + uint32_t(p.width * p.height) + mask_row * p.height)
                        << p.file;
                }
                break;
            }
            case Kind::jpeg: {
                ASSERT_EQ(b.substr(0, 2), "\xff\xd8") << p.file;
                size_t at = 2;
                unsigned frame = 0;
                // Steps from segment to segment until the frame header, which holds the size. The
                // bound keeps the marker and the length field inside the file.
                while (at + 4 <= b.size() && byte(b, at) == 0xff) {
                    unsigned marker = byte(b, at + 1);
                    // Markers c0 to cf start a frame, except c4, c8 and cc, which have other uses.
                    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                        marker != 0xcc) {
                        frame = marker;
                        EXPECT_EQ(byte(b, at + 4), 8u) << p.file;  // precision
                        // The shift keeps the first two of the four bytes: 01 71 02 44 gives 0171,
                        // which is 369. Two bytes further on the same step gives 0244, which is
                        // 580.
                        EXPECT_EQ(be32(b, at + 5) >> 16, uint32_t(p.height)) << p.file;
                        EXPECT_EQ(be32(b, at + 7) >> 16, uint32_t(p.width)) << p.file;
                        EXPECT_EQ(byte(b, at + 9), 3u) << p.file;  // components
                        break;
                    }
                    // The stored length counts its own two bytes but not the two of the marker,
                    // hence the extra 2.
                    at += 2 + (be32(b, at + 2) >> 16);
                }
                // The frame stays 0 when the walk finds no frame header, so that fails here too.
                EXPECT_EQ(frame, 0xc0u) << p.file << ": not baseline";
                break;
            }
        }
    }
}

TEST(ShippedPictures, TheImageLibraryReadsEach) {
    for (const auto& p : catalogue) {
        auto img = picture_io::to_rgba(picture_io::open((folder / p.file).string()));
        EXPECT_EQ(img.width(), p.width) << p.file;
        EXPECT_EQ(img.height(), p.height) << p.file;
        auto px = picture_io::pixels(img);
        EXPECT_EQ(px.size(), size_t(4) * p.width * p.height) << p.file;
        unsigned max_alpha = 0;
        // Alpha is the fourth byte of each pixel. A picture that decodes to nothing visible would
        // still have the right size, so at least one pixel must be opaque, except in the picture
        // meant to be clear.
        for (size_t i = 3; i < px.size(); i += 4) max_alpha = std::max<unsigned>(max_alpha, px[i]);
        if (std::string(p.file) == "transparent.png")
            EXPECT_EQ(max_alpha, 0u);
        else
            EXPECT_EQ(max_alpha, 255u) << p.file << " shows nothing";
    }
}

}  // namespace
