// PNG files read without the image library: every colour type and depth the
// library writes gives the pixels the library itself reads, and a damaged
// file is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "pictures.hpp"
#include "pictures/png.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::read_bytes;

// One way of writing a PNG. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct kind {
    const char* name;
    int bands;     // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bitdepth;  // as written
    bool palette, interlace;
};

class PngKinds : public test_support::TempDirTest, public testing::WithParamInterface<kind> {};
class PngFile : public test_support::TempDirTest {};

// Writes a generated picture with the library, then compares what decode makes of the bytes with
// what the library reads from the same file. Loss from the palette or from one-bit depth is in the
// file already, so it affects both sides alike.
TEST_P(PngKinds, SamePixelsAsTheLibrary) {
    const kind& k = GetParam();
    picture_io::ready();
    // Shading, so rows and filters differ; alpha from clear to opaque.
    auto xy = vips::VImage::xyz(37, 23);
    // The remainder keeps the sum in a byte while neighbours still differ: at x 36, y 22 the first
    // band is 252 + 66 = 318, which becomes 62.
    auto img = (xy[0] * 7 + xy[1] * 3).bandjoin(xy[1] * 11).bandjoin(xy[0] * 5) % 256;
    // Alpha grows from 0 in the left column to 36 * 255 / 36 = 255 in the right one.
    img = img.bandjoin(xy[0] * 255 / 36);
    // Grey kinds keep the first colour band and the alpha; the next step then drops the alpha
    // where the kind has none.
    if (k.bands <= 2) img = img[0].bandjoin(img[3]);
    if (k.bands == 1 || k.bands == 3)
        img = img.extract_band(0, vips::VImage::option()->set("n", k.bands));
    img = img.cast(VIPS_FORMAT_UCHAR)
              .copy(vips::VImage::option()->set("interpretation", k.bands <= 2
                                                                      ? VIPS_INTERPRETATION_B_W
                                                                      : VIPS_INTERPRETATION_sRGB));
    // Times 257 repeats the byte in both halves, so 255 becomes 65535 and the high byte is still
    // the 8-bit value. The multiplication yields floating point, hence the second cast.
    if (k.bitdepth == 16)
        img = (img.cast(VIPS_FORMAT_USHORT) * 257)
                  .cast(VIPS_FORMAT_USHORT)
                  .copy(vips::VImage::option()->set(
                      "interpretation",
                      k.bands <= 2 ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16));
    const fs::path path = dir / "p.png";
    img.pngsave(path.c_str(), vips::VImage::option()
                                  ->set("bitdepth", k.bitdepth)
                                  ->set("palette", k.palette)
                                  ->set("interlace", k.interlace));

    png_file::picture p = png_file::decode(read_bytes(path));
    auto want = picture_io::to_rgba(picture_io::open(path.string()));
    ASSERT_EQ(p.width, 37);
    ASSERT_EQ(p.height, 23);
    EXPECT_EQ(p.rgba, picture_io::pixels(want));
    int w = 0, h = 0;
    // The size has to come out of the same bytes without a call to decode.
    EXPECT_TRUE(png_file::size_of(read_bytes(path), w, h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(37, 23));
}

INSTANTIATE_TEST_SUITE_P(
    Each, PngKinds,
    testing::Values(kind{"Rgba", 4, 8, false, false}, kind{"Rgb", 3, 8, false, false},
                    kind{"Grey", 1, 8, false, false}, kind{"GreyAlpha", 2, 8, false, false},
                    kind{"Rgba16", 4, 16, false, false}, kind{"Grey16", 1, 16, false, false},
                    kind{"Palette", 4, 8, true, false}, kind{"Interlaced", 4, 8, false, true},
                    kind{"OneBitGrey", 1, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three kinds of damage: the file cut in half, a cut after 33 bytes, which is the 8-byte signature
// and the 25-byte IHDR chunk, and a good signature followed by junk.
TEST_F(PngFile, DamagedFilesAreRefused) {
    test_support::write_noise_png(dir / "n.png", 40, 30);
    const std::string whole = read_bytes(dir / "n.png");
    for (const std::string& bad : {whole.substr(0, whole.size() / 2), whole.substr(0, 33),
                                   whole.substr(0, 8) + std::string(60, 'x')}) {
        SCOPED_TRACE(bad.size());
        EXPECT_THROW(png_file::decode(bad), std::runtime_error);
    }
    int w = 0, h = 0;
    // Unlike decode, these two answer false for foreign data instead of throwing.
    EXPECT_FALSE(png_file::size_of("not a picture at all, not even close", w, h));
    EXPECT_FALSE(png_file::looks_like_png("GIF89a.."));
}

}  // namespace
