// Any file name: the key is the name with its extension's dot turned into
// "_" (or "_" added when there is no extension), and never longer than that.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "embedded/rows.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    if (name.find_first_of("/\\") != std::string::npos) return 0;
    std::string key = embedded::row_key(name);
    size_t us = key.rfind('_');
    if (us == std::string::npos) std::abort();
    std::string ext = key.substr(us + 1);
    if (ext.find('.') != std::string::npos) std::abort();
    if (key.size() > name.size() + 1) std::abort();
    if (name.find('.') == std::string::npos && key != name + "_") std::abort();
    return 0;
}
