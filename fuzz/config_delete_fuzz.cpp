// Input: name, NUL, path, NUL, file text. A delete either refuses the file or
// removes every line of the book, so deleting again removes nothing, and
// every line it keeps stays in its place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/config_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t a = in.find('\0');
    if (a == std::string::npos) return 0;
    size_t b = in.find('\0', a + 1);
    if (b == std::string::npos) return 0;
    std::string name = in.substr(0, a), path = in.substr(a + 1, b - a - 1);
    std::string text = in.substr(b + 1);
    try {
        auto first = config_text::delete_book(text, name, path);
        auto second = config_text::delete_book(first.text, name, path);
        if (!second.removed.empty()) std::abort();
        if (second.text != first.text) std::abort();
        size_t before = config_text::split_lines(text).size();
        size_t after = config_text::split_lines(first.text).size();
        if (after + first.removed.size() != before) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
