// Any bytes as an icon file: either a readable failure, or a picture that is
// a whole PNG file of the entry's size or exactly width x height RGBA pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "pictures/ico.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    ico::picture p;
    try {
        p = ico::decode(file);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (p.width <= 0 || p.height <= 0) std::abort();
    if (p.png.empty() == p.rgba.empty()) std::abort();
    if (!p.png.empty()) {
        if (p.width > 256 || p.height > 256 || p.png.size() > size) std::abort();
        if (p.png.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) std::abort();
    } else if (p.rgba.size() != size_t(p.width) * p.height * 4) {
        std::abort();
    }
    return 0;
}
