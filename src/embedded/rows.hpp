// The asset row: "name_ext = \"base64\"", and the text helpers around it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace embedded {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string encode_base64(std::string_view bytes);

// Lenient base64: ASCII characters outside the alphabet are skipped and
// decoding stops at the first "=" that completes a group of four. Throws
// std::runtime_error on a non-ASCII character or an unfinished last group.
std::string decode_base64(std::string_view text);

// The text cut at every line break: LF, CR, CR LF, VT, FF, FS, GS, RS and
// (in UTF-8) U+0085, U+2028, U+2029. The break after the last line gives no
// empty line.
std::vector<std::string_view> split_lines(std::string_view text);

struct asset_row {
    std::string file_name;       // the key before its last "_"
    std::string file_extension;  // the key after it
    std::string_view encoded_image;
};

// Reads a row from the start of the line; text after the closing quote is
// ignored. Nothing when the line is no asset row.
std::optional<asset_row> parse_row(std::string_view line);

// The key of a file: its own name without the extension, "_" and the
// extension without dots. The extension starts at the last dot unless only
// dots stand before it (".profile" has none).
std::string row_key(std::string_view file_name);

// The whole row for a file's name and content, without a line break.
std::string make_row(std::string_view file_name, std::string_view bytes);

}  // namespace embedded
