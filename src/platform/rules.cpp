#include "platform/platform.hpp"

namespace platform {

std::string join(const std::string& a, const std::string& b) {
    if (!a.empty() && is_separator(a.back())) return a + b;
    return a + separator() + b;
}

namespace rules {

std::string quote_windows_arg(std::string_view arg) {
    bool needs = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    if (needs) out += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled; elsewhere they stand.
    out.append(needs ? backslashes * 2 : backslashes, '\\');
    if (needs) out += '"';
    return out;
}

std::string base_name(std::string_view path, bool windows) {
    size_t pos = windows ? path.find_last_of("/\\") : path.find_last_of('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace rules
}  // namespace platform
