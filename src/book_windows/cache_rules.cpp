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
    fs::path folder = fs::absolute(platform::to_path(chosen), ec);
    if (ec) return "";
    fs::path resolved = fs::weakly_canonical(folder, ec);
    folder = (ec ? folder : resolved).lexically_normal();
    if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
    const std::string resolved_name = platform::to_utf8(folder.filename());
    // A root has no name of its own: its copy goes straight into cache.
    return names_another_folder(resolved_name, false) ? "" : resolved_name;
}

}  // namespace cache_rules
