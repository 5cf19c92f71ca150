// The walk's questions answered through std::filesystem.
#include "platform/walk_system.hpp"

#include <filesystem>
#include <system_error>

#include "platform/platform.hpp"

namespace platform::walk_system {
namespace fs = std::filesystem;
namespace {

enum class kind { file, folder, folder_link };

kind kind_of(const fs::directory_entry& e) {
    std::error_code ec;
    // A link counts as a folder (never entered) when it leads to one; a broken
    // or looping link is a file like any other.
    if (e.is_symlink(ec)) return e.is_directory(ec) ? kind::folder_link : kind::file;
    return e.is_directory(ec) ? kind::folder : kind::file;
}

}  // namespace

std::optional<std::string> list(const std::string& dir, std::vector<std::string>& files,
                                std::vector<std::string>& folders) {
    std::error_code ec;
    fs::directory_iterator it(to_path(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        switch (kind_of(*it)) {
            case kind::folder:
                folders.push_back(to_utf8(it->path().filename()));
                break;
            case kind::file:
                files.push_back(to_utf8(it->path().filename()));
                break;
            case kind::folder_link:
                break;
        }
    }
    if (ec) return ec.message();
    return std::nullopt;
}

bool is_link(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(to_path(path), ec).type() == fs::file_type::symlink;
}

bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(to_path(a), to_path(b), ec);
}

}  // namespace platform::walk_system
