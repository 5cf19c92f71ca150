#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "embedded/rows.hpp"

namespace {
using namespace embedded;

TEST(EncodeBase64, StandardAlphabetAndPadding) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
        {std::string("\0\0\0\0", 4), "AAAAAA=="},
        {"\r\n", "DQo="},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_base64(c.in), c.out) << c.in;
}

TEST(DecodeBase64, LenientRules) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Zm9vYmFy", "foobar"},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"+/+/", std::string("\xfb\xff\xbf", 3)},
        // ASCII outside the alphabet is skipped, wherever it stands.
        {"Zm 9v\tYm-Fy!", "foobar"},
        {"Z\x01m9v", "foo"},
        {"Zm9v\nYmFy", "foobar"},
        {"-_.~", ""},
        // The first "=" that completes a group ends the text.
        {"Zg==Zm9v", "f"},
        {"Zm8=garbage", "fo"},
        {"Zg==\x01\x02", "f"},
        {"Zg=!=", "f"},
        // "=" that completes nothing is skipped.
        {"=Zm9v", "foo"},
        {"Zm9v=YmFy", "foobar"},
        {"Z=m9v", "foo"},
        // A lone "=" after two digits waits for a second one; a digit resets it.
        {"Zg=m8=", "f\t\xbc"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_base64(c.in), c.out) << c.in;
}

TEST(DecodeBase64, Failures) {
    const char* cases[] = {
        "Zm9vY",             // one digit after the last group
        "Zm9vYm",            // two digits, no padding
        "Zm9vYmF",           // three digits, no padding
        "Zg=",               // one "=" after two digits is not enough
        "Z===",              // "=" after one digit completes nothing
        "Zm9v\xc3\xa9",      // a non-ASCII character
        "\xe2\x80\x8bZm9v",  // one at the start, before anything else
        "Zg==\xc3\xa9",      // even after the end of the data
    };
    for (const char* c : cases) EXPECT_THROW(decode_base64(c), std::runtime_error) << c;
}

TEST(DecodeBase64, UndoesEncode) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t n = 0; n <= all.size(); n += 37)
        EXPECT_EQ(decode_base64(encode_base64(all.substr(0, n))), all.substr(0, n)) << n;
}

TEST(SplitLines, EveryLineBreak) {
    using V = std::vector<std::string_view>;
    struct Case {
        std::string in;
        V out;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\vb\fc\x1c"
         "d\x1d"
         "e\x1e"
         "f",
         {"a", "b", "c", "d", "e", "f"}},
        {"a\xc2\x85"
         "b\xe2\x80\xa8"
         "c\xe2\x80\xa9"
         "d",
         {"a", "b", "c", "d"}},
        // Neighbours of the separators are no breaks.
        {"a\xc2\x84"
         "b\xe2\x80\xaa"
         "c\x1f"
         "d\te",
         {"a\xc2\x84"
          "b\xe2\x80\xaa"
          "c\x1f"
          "d\te"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_lines(c.in), c.out) << c.in;
}

TEST(ParseRow, Rows) {
    struct Case {
        const char* line;
        const char *name, *ext, *encoded;
    } cases[] = {
        {"add_book_ico = \"AAAB\"", "add_book", "ico", "AAAB"},
        {"IMG_0228_JPG = \"/9j/\"", "IMG_0228", "JPG", "/9j/"},
        {"Bookshelf_ico = \"x\"", "Bookshelf", "ico", "x"},
        {"search_icon_ico = \"\"", "search_icon", "ico", ""},
        {"a_b = \"x\" and then more \"text\"", "a", "b", "x"},
        {"a__b_c = \"x\"", "a__b", "c", "x"},
        {"__png = \"x\"", "_", "png", "x"},
        {"a_b = \"x\xc3\xa9=\"", "a", "b", "x\xc3\xa9="},
        {"a_b = \"\"\"", "a", "b", ""},
    };
    for (const auto& c : cases) {
        auto row = parse_row(c.line);
        ASSERT_TRUE(row) << c.line;
        EXPECT_EQ(row->file_name, c.name) << c.line;
        EXPECT_EQ(row->file_extension, c.ext) << c.line;
        EXPECT_EQ(row->encoded_image, c.encoded) << c.line;
    }
}

TEST(ParseRow, NotRows) {
    const char* cases[] = {
        "",
        " a_png = \"x\"",        // a leading blank
        "apng = \"x\"",          // no "_"
        "a_ = \"x\"",            // empty extension
        "_png = \"x\"",          // empty name
        "a.b_png = \"x\"",       // a dot in the name
        "a-b_png = \"x\"",       // a hyphen
        "a b_png = \"x\"",       // a blank
        "\xc3\xa9_png = \"x\"",  // a non-ASCII letter
        "a_p.ng = \"x\"",        // a dot in the extension
        "a_png = \"x",           // no closing quote
        "a_png =\"x\"",          // blanks around "=" are exact
        "a_png  = \"x\"",
        "a_png = x\"",
        "a_png= \"x\"",
        ".profile_ = \"x\"",
        "archive.tar_gz = \"x\"",
        "README_ = \"\"",
    };
    for (const char* c : cases) EXPECT_FALSE(parse_row(c)) << c;
}

TEST(RowKey, LastDotOfTheOwnName) {
    struct Case {
        const char *file, *key;
    } cases[] = {
        {"add_book.ico", "add_book_ico"},
        {"IMG_0228.JPG", "IMG_0228_JPG"},
        {"Bookshelf.ico", "Bookshelf_ico"},
        {"archive.tar.gz", "archive.tar_gz"},
        {"README", "README_"},
        {"name.", "name_"},
        {".profile", ".profile_"},
        {"..profile", "..profile_"},
        {".", "._"},
        {"..", ".._"},
        {".a.b", ".a_b"},
        {"a..b", "a._b"},
        {"a\\b.png", "a\\b_png"},  // "\\" is an ordinary character here
        {"", "_"},
    };
    for (const auto& c : cases) EXPECT_EQ(row_key(c.file), c.key) << c.file;
}

TEST(MakeRow, ParsesBack) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0", 10);
    std::string row = make_row("open_book.png", bytes);
    EXPECT_EQ(row, "open_book_png = \"" + encode_base64(bytes) + "\"");
    auto parsed = parse_row(row);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->file_name, "open_book");
    EXPECT_EQ(parsed->file_extension, "png");
    EXPECT_EQ(decode_base64(parsed->encoded_image), bytes);
    EXPECT_EQ(make_row("empty.txt", ""), "empty_txt = \"\"");
}

}  // namespace
