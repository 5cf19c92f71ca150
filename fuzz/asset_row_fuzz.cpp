// Asset rows, line splitting and base64: the parser never accepts what it
// cannot take apart again, and encoded bytes always come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "embedded/rows.hpp"

namespace {

bool key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace embedded;

    check(decode_base64(encode_base64(text)) == text);
    try {
        check(decode_base64(text).size() <= text.size() / 4 * 3 + 2);
    } catch (const std::runtime_error&) {
    }

    size_t chars = 0;
    for (auto line : split_lines(text)) {
        chars += line.size();
        for (char c : line) check(c != '\n' && c != '\r');
        check(split_lines(line).size() <= 1);
        if (auto row = parse_row(line)) {
            check(!row->file_name.empty() && !row->file_extension.empty());
            for (char c : row->file_name) check(key_char(c));
            for (char c : row->file_extension) check(key_char(c) && c != '_');
            check(row->encoded_image.find('"') == std::string_view::npos);
            std::string again = row->file_name + "_" + row->file_extension + " = \"" +
                                std::string(row->encoded_image) + "\"";
            check(line.substr(0, again.size()) == again);
            try {
                embedded::decode_base64(row->encoded_image);
            } catch (const std::runtime_error&) {
            }
        }
    }
    check(chars <= text.size());

    // A key-safe name packs into a row that reads back as the same file.
    std::string name;
    for (char c : text.substr(0, 12)) name += key_char(c) ? c : 'x';
    if (!name.empty()) {
        // The row's parts point into the text: it must outlive them.
        const std::string packed = make_row(name + ".bin", text);
        auto row = parse_row(packed);
        check(row && row->file_name == name && row->file_extension == "bin" &&
              decode_base64(row->encoded_image) == text);
    }
    return 0;
}
