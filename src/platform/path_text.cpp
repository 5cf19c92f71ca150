// UTF-8 text and paths: through char8_t, which the library converts on
// Windows and passes through unchanged on POSIX, where any byte string is a
// name.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace platform {

std::filesystem::path to_path(std::string_view utf8) {
    const auto* p = reinterpret_cast<const char8_t*>(utf8.data());
    return std::filesystem::path(std::u8string_view(p, utf8.size()));
}

std::string to_utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace platform
