#include <filesystem>
#include <system_error>

#include "platform/platform.hpp"

namespace platform {
namespace {

std::filesystem::path from_utf8(const std::string& s) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

std::string to_utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace

std::string join(const std::string& a, const std::string& b) {
    if (!a.empty() && is_separator(a.back())) return a + b;
    return a + separator() + b;
}

std::string final_target(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = from_utf8(path);
    std::error_code ec;
    // As many links as the system itself would follow before giving up.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        fs::path next = fs::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return to_utf8(p);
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
