// Any line: the row reader and the lenient decoder never crash. Any bytes
// under a valid key come back unchanged through a row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "embedded/rows.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto line : embedded::split_lines(text)) {
        if (auto row = embedded::parse_row(line)) {
            try {
                embedded::decode_base64(row->encoded_image);
            } catch (const std::runtime_error&) {
            }
        }
    }
    std::string row = embedded::make_row("fuzz_case.bin", text);
    auto back = embedded::parse_row(row);
    if (!back || back->file_name != "fuzz_case" || back->file_extension != "bin") std::abort();
    if (embedded::decode_base64(back->encoded_image) != text) std::abort();
    return 0;
}
