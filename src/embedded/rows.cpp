/*
 * Turns files into one-line text rows and back. On the way out make_row joins row_key and
 * encode_base64; on the way in split_lines cuts the block, parse_row finds the key and the quoted
 * text, and decode_base64 restores the bytes. Lines and encoded text are views into the caller's
 * text, which must outlive them.
 */
#include "embedded/rows.hpp"

#include <array>
#include <stdexcept>

#include "platform/platform.hpp"

namespace embedded {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte as a base64 digit, -1 for any other character.
constexpr auto digits = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
}();

bool key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Length of the line break at text[i], 0 when there is none.
size_t break_at(std::string_view text, size_t i) {
    // Where char is signed, bytes from 0x80 up would be negative and miss their case labels
    // without the cast.
    switch (static_cast<unsigned char>(text[i])) {
        case '\r':
            return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        case '\n':
        case '\v':
        case '\f':
        case 0x1c:
        case 0x1d:
        case 0x1e:
            return 1;
        case 0xc2:  // U+0085
            // substr stops at the end of the text, so a sequence cut short there compares unequal
            // and is no break.
            return text.substr(i, 2) == "\xc2\x85" ? 2 : 0;
        case 0xe2:  // U+2028, U+2029
            return text.substr(i, 3) == "\xe2\x80\xa8" || text.substr(i, 3) == "\xe2\x80\xa9" ? 3
                                                                                              : 0;
        default:
            return 0;
    }
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Through unsigned char first, or a byte such as 0xff could spread its sign over the whole
    // group.
    auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read as four digits of 6: "Man" is 0x4d616e, digits 19, 22, 5
        // and 46, so "TWFu".
        unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // Eight bits need two digits, the second filled up with four zero bits: "M" gives "TQ==".
    if (bytes.size() - i == 1) {
        unsigned v = at(i) << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        unsigned v = at(i) << 16 | at(i + 1) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string decode_base64(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            throw std::runtime_error("the encoded text holds a non-ASCII character");
    // Room for three bytes per four characters and for a partial last group; n counts the bytes
    // really written.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t n = 0;
    int pos = 0;   // place in the current group of four
    int pads = 0;  // "=" seen since the last digit
    unsigned group = 0;
    for (char c : text) {
        if (c == '=') {
            // One "=" ends a group of three digits, two end a group of two.
            if (pos >= 2 && pos + ++pads >= 4) break;
            continue;
        }
        int d = digits[static_cast<unsigned char>(c)];
        if (d < 0) continue;
        // A digit after a lone "=" continues the group, and that "=" no longer counts as padding.
        pads = 0;
        group = group << 6 | unsigned(d);
        if (++pos == 4) {
            out[n++] = static_cast<char>(group >> 16);
            out[n++] = static_cast<char>(group >> 8);
            out[n++] = static_cast<char>(group);
            pos = 0;
            group = 0;
        }
    }
    // One digit carries 6 bits, too few for a byte.
    if (pos == 1)
        throw std::runtime_error("the encoded text ends with a single digit after its last group");
    // The filler bits are shifted out: "TQ" is 19 * 64 + 16 = 1232, and 1232 >> 4 is 77, "M".
    if (pos == 2 && pads == 2) {
        out[n++] = static_cast<char>(group >> 4);
    } else if (pos == 3 && pads == 1) {
        out[n++] = static_cast<char>(group >> 10);
        out[n++] = static_cast<char>(group >> 2);
    } else if (pos != 0) {
        throw std::runtime_error("the encoded text lacks its padding");
    }
    out.resize(n);
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        if (size_t n = break_at(text, i)) {
            lines.push_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    // Only a last line without a break is still open here.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::optional<asset_row> parse_row(std::string_view line) {
    size_t key_end = 0;
    while (key_end < line.size() && key_char(line[key_end])) ++key_end;
    std::string_view key = line.substr(0, key_end);
    if (line.substr(key_end, 4) != " = \"") return std::nullopt;
    // The last "_" is the boundary, so "my_pic_png" gives "my_pic" and "png".
    size_t under = key.rfind('_');
    // The name needs one character at least, and so does the extension.
    if (under == std::string_view::npos || under == 0 || under + 1 == key.size())
        return std::nullopt;
    size_t open = key_end + 4;
    size_t close = line.find('"', open);
    if (close == std::string_view::npos) return std::nullopt;
    return asset_row{std::string(key.substr(0, under)), std::string(key.substr(under + 1)),
                     line.substr(open, close - open)};
}

std::string row_key(std::string_view file_name) {
    const auto parts = platform::rules::split_name(file_name);
    std::string key = parts.base;
    key += '_';
    for (char c : parts.extension)
        if (c != '.') key += c;
    return key;
}

std::string make_row(std::string_view file_name, std::string_view bytes) {
    // Base64 has no quote among its characters, so parse_row can take the first one after the
    // opening quote as the end.
    return row_key(file_name) + " = \"" + encode_base64(bytes) + "\"";
}

}  // namespace embedded
