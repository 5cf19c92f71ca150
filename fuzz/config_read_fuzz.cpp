// Any bytes: the reader either refuses them with a message or gives two
// lists of one length whose entries hold none of the characters it removes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "app/config_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    config_text::valid_utf8(text);
    std::string crlf = config_text::to_crlf(text);
    if (config_text::to_crlf(crlf) != crlf) std::abort();
    try {
        config_contents c = config_text::parse(text);
        if (c.names.size() != c.paths.size()) std::abort();
        for (const auto& n : c.names)
            if (n.find_first_of("{}>~\r\n") != std::string::npos) std::abort();
        for (const auto& p : c.paths)
            if (p.find_first_of("{}\">~\r\n") != std::string::npos) std::abort();
        if (config_text::parse(crlf).names != c.names) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
