#include "book_windows/cache_rules.hpp"

#include <filesystem>
#include <system_error>

#include "platform/platform.hpp"

namespace cache_rules {
namespace {

// Whether the last component names a folder other than one of that name.
bool names_another_folder(const std::string& name, bool windows) {
    if (name == "." || name == "..") return true;
    // Windows drops trailing dots and blanks ("..." is the folder itself)
    // and reads "C:x" as x in drive C's current folder.
    return windows && !name.empty() &&
           (name.back() == '.' || name.back() == ' ' || name.find(':') != std::string::npos);
}

// Windows drops the trailing dots and blanks of a path's last component
// ("sub." is sub; "..." and ". ." are the folder itself); "." and ".." are
// left to the resolution.
std::string trim_last(const std::string& path) {
    const size_t start = path.find_last_of("/\\") + 1;
    const std::string name = path.substr(start);
    if (name == "." || name == "..") return path;
    const size_t end = path.find_last_not_of(". ");
    if (end == std::string::npos || end < start) return path.substr(0, start);
    return path.substr(0, end + 1);
}

// Windows would read what a name still ends with as the trimmed name: never
// let a dot or blank end a name the copy is made under.
std::string without_trailing_dots(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name;
}

}  // namespace

std::string copy_name(const std::string& chosen) {
    namespace fs = std::filesystem;
    const bool windows = platform::windows_separators();
    const std::string name = platform::rules::base_name(chosen, windows);
    if (!names_another_folder(name, windows)) return name;
    std::error_code ec;
    // On Windows absolute() resolves "." and ".." itself, as the system
    // does; here the links on the way count, as they do when the walk opens
    // the path ("link/.." is the link target's parent).
    fs::path folder = fs::absolute(platform::to_path(windows ? trim_last(chosen) : chosen), ec);
    if (ec) return "";
    fs::path resolved = fs::weakly_canonical(folder, ec);
    folder = (ec ? folder : resolved).lexically_normal();
    if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
    std::string resolved_name = platform::to_utf8(folder.filename());
    if (windows) resolved_name = without_trailing_dots(resolved_name);
    // A root has no name of its own: its copy goes straight into cache.
    return names_another_folder(resolved_name, false) ? "" : resolved_name;
}

}  // namespace cache_rules
