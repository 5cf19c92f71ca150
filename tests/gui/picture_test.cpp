// Picture scaling: any readable picture to an exact size as a Tk photo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/bookshelf.hpp"
#include "as_nobody.hpp"
#include "gui_harness.hpp"
#include "pictures.hpp"

namespace fs = std::filesystem;

namespace {

class Picture : public gui::Fixture {
  protected:
    void SetUp() override {
        gui::Fixture::SetUp();
        // The shelf sits in an optional because it must be constructed after the base SetUp has
        // run, which is later than the fixture's own constructor.
        made_.emplace(bookshelf::no_main_t{});  // picture paths under this test's folder
    }
    // Valid only once SetUp has filled the optional.
    bookshelf& shelf() { return *made_; }
    std::optional<bookshelf> made_;
    // Asks Tk by the image's name, so the result is the size that Tk really holds and not one
    // remembered by the caller.
    std::pair<int, int> size(const tk::Photo& p) {
        return {std::stoi(tk::call({"image", "width", p.name()})),
                std::stoi(tk::call({"image", "height", p.name()}))};
    }
    // Gives red, green and blue as decimal text such as "40 90 160", without alpha. Coordinates
    // start at 0, so the last column is width - 1.
    std::string at(const tk::Photo& p, int x, int y) {
        return tk::call({p.name(), "get", std::to_string(x), std::to_string(y)});
    }
    // Tk answers yes or no here, not with a degree of transparency.
    bool transparent(const tk::Photo& p, int x, int y) {
        return tk::call({p.name(), "transparency", "get", std::to_string(x), std::to_string(y)}) ==
               "1";
    }
};

struct size_case {
    // Becomes the last part of the test's name, so it must be unique within the suite and free of
    // blanks and punctuation.
    const char* name;
    int src_w, src_h, w, h;
    resample method;
};

class PictureSize : public Picture, public testing::WithParamInterface<size_case> {};

// A picture of one colour must keep that colour under any correct filter, so a darkened or
// transparent border would show up at the two opposite corners.
TEST_P(PictureSize, ExactlyAsAskedWithItsColour) {
    const auto& c = GetParam();
    test_support::write_png(dir / "p.png", c.src_w, c.src_h, {40, 90, 160, 255});
    // The proportions are not kept: 2000 x 500 to 1280 x 750 scales the width by 0.64 and the
    // height by 1.5.
    auto p = shelf().resize_picture((dir / "p.png").string(), c.w, c.h, c.method);
    EXPECT_EQ(size(p), std::make_pair(c.w, c.h));
    EXPECT_EQ(at(p, 0, 0), "40 90 160");
    EXPECT_EQ(at(p, c.w - 1, c.h - 1), "40 90 160");
    EXPECT_FALSE(transparent(p, c.w / 2, c.h / 2));
}

INSTANTIATE_TEST_SUITE_P(
    Each, PictureSize,
    testing::Values(size_case{"Stretched", 100, 100, 1280, 750, resample::lanczos},
                    size_case{"SqueezedAndStretched", 2000, 500, 1280, 750, resample::lanczos},
                    size_case{"Bicubic", 2000, 500, 1280, 750, resample::bicubic},
                    size_case{"Unchanged", 32, 32, 32, 32, resample::lanczos},
                    size_case{"OnePixel", 300, 200, 1, 1, resample::bicubic},
                    // Read by the library, whose filters reach only so far.
                    size_case{"OnePixelOfALargeOne", 1500, 800, 1, 1, resample::bicubic},
                    size_case{"FewPixelsOfALargeOne", 1500, 800, 3, 2, resample::lanczos},
                    size_case{"OneColumnOfAWideOne", 4000, 300, 1, 300, resample::lanczos},
                    size_case{"Odd", 333, 77, 101, 999, resample::lanczos}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Picture, ShippedPicturesAtTheirSizes) {
    // One number is enough because these pictures are asked for as squares.
    struct shipped {
        std::string path;
        int size;
    };
    const shipped table[] = {
        {shelf().open_book_picture, 100}, {shelf().beach_ball_icon, 95}, {shelf().setting_icon, 32},
        {shelf().bookshelf_icon, 230},  // an ICO, named in lower case
        {shelf().quenmark_icon, 64},
    };
    for (const auto& s : table) {
        SCOPED_TRACE(s.path);
        EXPECT_EQ(size(shelf().resize_picture(s.path, s.size, s.size)),
                  std::make_pair(s.size, s.size));
    }
}

// A JPEG decoder can shrink by a whole factor while loading, and the odd source size leaves a
// remainder for the later scaling to settle. In the last case the width stays at 1603 while the
// height falls from 1201 to 10, so shrinking both axes by the height's factor would lose width.
TEST_F(Picture, JpegShrunkOnLoadKeepsTheRightSize) {
    auto img = test_support::noise(1603, 1201);
    img.write_to_file((dir / "big.jpg").string().c_str());
    for (auto [w, h] : {std::pair{100, 75}, {800, 600}, {1280, 750}, {1603, 10}}) {
        auto p = shelf().resize_picture((dir / "big.jpg").string(), w, h);
        EXPECT_EQ(size(p), std::make_pair(w, h));
    }
}

TEST_F(Picture, GreyAndSixteenBitBecomeRgba) {
    // libvips has to be started before images are made with it, and here that happens ahead of the
    // first resize_picture.
    picture_io::ready();
    // Arithmetic in vips yields floating-point pixels, so the result is cast back to 8 bits before
    // it is saved.
    auto grey = (vips::VImage::black(20, 20) + 100).cast(VIPS_FORMAT_UCHAR);
    grey.write_to_file((dir / "grey.png").string().c_str());
    // Adding three numbers to a one-band picture gives three bands. The tag marks the values as
    // 16-bit colour, so that full red, 65535, comes out as 255.
    auto deep = (vips::VImage::black(20, 20) + std::vector<double>{65535, 0, 0})
                    .cast(VIPS_FORMAT_USHORT)
                    .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    deep.write_to_file((dir / "deep.png").string().c_str());
    EXPECT_EQ(at(shelf().resize_picture((dir / "grey.png").string(), 40, 40), 5, 5), "100 100 100");
    EXPECT_EQ(at(shelf().resize_picture((dir / "deep.png").string(), 40, 40), 5, 5), "255 0 0");
}

TEST_F(Picture, TransparencyKeptWithoutDarkFringes) {
    // Left half transparent black, right half opaque white.
    picture_io::ready();
    // The two halves are each 50 wide; inserting the right one at x = 50 with expand on lets the
    // canvas grow to 100 x 100.
    auto left = vips::VImage::black(50, 100, vips::VImage::option()->set("bands", 4));
    auto right = (vips::VImage::black(50, 100) + std::vector<double>{255, 255, 255, 255});
    auto img = left.insert(right, 50, 0, vips::VImage::option()->set("expand", true))
                   .cast(VIPS_FORMAT_UCHAR)
                   .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    test_support::save_png(img, dir / "half.png");
    // Only the width grows, by a factor of 3, so the edge moves from x = 50 to x = 150 and the
    // pixel checked at 152 lies just inside the white half.
    auto p = shelf().resize_picture((dir / "half.png").string(), 300, 100);
    EXPECT_TRUE(transparent(p, 10, 50));
    EXPECT_FALSE(transparent(p, 290, 50));
    // Just right of the edge: still white, not mixed with the hidden black.
    EXPECT_EQ(at(p, 152, 50), "255 255 255");
}

// On a file system that tells case apart, opening the path as given would fail, so the lookup has
// to find the file under its real spelling.
TEST_F(Picture, NameMatchedWithoutRegardToCase) {
    test_support::write_png(dir / "Photo.PNG", 10, 10, {1, 2, 3, 255});
    EXPECT_EQ(size(shelf().resize_picture((dir / "photo.png").string(), 5, 5)),
              std::make_pair(5, 5));
}

// A missing file, a folder and a file of another kind must all end in a tk::Error that names the
// file. Any other exception type would pass the catch and fail the test.
TEST_F(Picture, UnreadableFilesFailWithTheLibraryText) {
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "text.txt") << "not a picture\n";
    for (const char* name : {"missing.png", "folder", "text.txt"}) {
        SCOPED_TRACE(name);
        try {
            shelf().resize_picture((dir / name).string(), 10, 10);
            ADD_FAILURE() << "read a picture from " << name;
        } catch (const tk::Error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        // Nothing is left behind for the next failure's text.
        EXPECT_STREQ(vips_error_buffer(), "");
    }
}

// A name ending in "[...]" is a name: the library never reads it as load
// options, whatever the format.
TEST_F(Picture, NamesEndingInBracketsAreNames) {
    test_support::noise(400, 300).write_to_file((dir / "photo.jpg").string().c_str());
    fs::rename(dir / "photo.jpg", dir / "wall[1]");
    test_support::write_png(dir / "big[2]", 1500, 800, {10, 20, 30, 255});  // the library's
    test_support::write_png(dir / "small[shrink=2]", 20, 10, {10, 20, 30, 255});
    for (const char* name : {"wall[1]", "big[2]", "small[shrink=2]"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(size(shelf().resize_picture((dir / name).string(), 64, 48)),
                  std::make_pair(64, 48));
    }
}

// A picture that cannot be opened for reading fails once, with one error
// text, not one for each format the library tried.
TEST_F(Picture, UnreadableFileFailsWithOneText) {
    if (::geteuid() == 0) {
        EXPECT_EQ(test_support::rerun_as_nobody(), 0);
        return;
    }
    for (const char* name : {"closed.jpg", "closed.png", "closed"}) {
        SCOPED_TRACE(name);
        test_support::noise(400, 300).write_to_file((dir / "open.jpg").string().c_str());
        fs::rename(dir / "open.jpg", dir / name);
        fs::permissions(dir / name, fs::perms::none);
        try {
            shelf().resize_picture((dir / name).string(), 64, 48);
            ADD_FAILURE() << "read a closed file";
        } catch (const tk::Error& e) {
            const std::string text = e.what();
            const auto first = text.find("Permission denied");
            ASSERT_NE(first, std::string::npos) << text;
            EXPECT_EQ(text.find("Permission denied", first + 1), std::string::npos) << text;
            EXPECT_NE(text.find(name), std::string::npos) << text;
        }
    }
}

// A format that only an optional loader of the library reads (BMP): the
// loader is brought in when the first such picture comes.
TEST_F(Picture, BitmapBackgroundReadOnDemand) {
    std::string bmp = "BM";
    // Writes the low byte first, as the BMP format wants: 70 becomes 70, 0, 0, 0.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp += char(v >> (8 * i) & 0xff);
    };
    auto put16 = [&](uint32_t v) {
        bmp += char(v & 0xff);
        bmp += char(v >> 8 & 0xff);
    };
    // 2 x 2, 24 bits, rows of 6 bytes padded to 8, bottom row first.
    put32(54 + 16), put32(0), put32(54);
    put32(40), put32(2), put32(2), put16(1), put16(24), put32(0), put32(16), put32(2835),
        put32(2835), put32(0), put32(0);
    // The length is given because the two padding bytes are zeros, which would otherwise end the
    // string after six bytes.
    for (int row = 0; row < 2; ++row) bmp += std::string("\x10\x20\x30\x10\x20\x30\0\0", 8);
    std::ofstream(dir / "bg.bmp", std::ios::binary) << bmp;
    auto p = shelf().resize_picture((dir / "bg.bmp").string(), 20, 10);
    EXPECT_EQ(size(p), std::make_pair(20, 10));
    // BMP stores blue first, so the bytes 0x10, 0x20, 0x30 come back as red 48, green 32, blue 16.
    EXPECT_EQ(at(p, 10, 5), "48 32 16");
}

TEST_F(Picture, DamagedIconFailsWithItsName) {
    // The header announces one picture, but the 12 bytes end before its 16-byte directory entry
    // could. The explicit length keeps the leading zero bytes from cutting the string short.
    std::ofstream(dir / "bad.ico", std::ios::binary) << std::string("\0\0\1\0\1\0garbage", 12);
    try {
        shelf().resize_picture((dir / "bad.ico").string(), 10, 10);
        ADD_FAILURE() << "read a damaged icon";
    } catch (const tk::Error& e) {
        EXPECT_NE(std::string(e.what()).find("bad.ico"), std::string::npos) << e.what();
    }
}

}  // namespace
