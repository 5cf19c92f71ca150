// Paths as the program's UTF-8 text: joining, and the way to and from
// std::filesystem.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace platform {

std::string join(const std::string& a, const std::string& b) {
    if (!a.empty() && is_separator(a.back())) return a + b;
    return a + separator() + b;
}

// Through char8_t, which the library converts on Windows and passes through
// unchanged on POSIX, where any byte string is a name.
std::filesystem::path to_path(std::string_view utf8) {
    const auto* p = reinterpret_cast<const char8_t*>(utf8.data());
    return std::filesystem::path(std::u8string_view(p, utf8.size()));
}

std::string to_utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace platform
