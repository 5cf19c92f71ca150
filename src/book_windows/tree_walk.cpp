#include "book_windows/tree_walk.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/platform.hpp"

namespace tree_walk {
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

// The listing of one folder; false when it cannot be listed.
bool list(const std::string& folder, std::vector<std::string>& files,
          std::vector<std::string>& folders) {
    if (folder.empty()) return false;
    std::error_code ec;
    fs::directory_iterator it(platform::to_path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        switch (kind_of(*it)) {
            case kind::folder:
                folders.push_back(platform::to_utf8(it->path().filename()));
                break;
            case kind::file:
                files.push_back(platform::to_utf8(it->path().filename()));
                break;
            case kind::folder_link:
                break;
        }
    }
    return !ec;
}

}  // namespace

void walk(const std::string& top, const file_fn& on_file) {
    // An explicit stack, so that deep trees cannot exhaust the thread's stack.
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
        std::string folder = std::move(pending.back());
        pending.pop_back();
        std::vector<std::string> files, folders;
        if (!list(folder, files, folders)) continue;
        for (const auto& f : files) on_file(folder, f);
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            pending.push_back(platform::join(folder, *it));
    }
}

}  // namespace tree_walk
