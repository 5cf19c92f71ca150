#include "platform/walk.hpp"

#include <filesystem>
#include <system_error>

#include "platform/platform.hpp"

namespace platform {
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

// Lists the folder into files and sub-folder names.
std::error_code list(const fs::path& dir, std::vector<std::string>& files,
                     std::vector<std::string>& folders) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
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
    return ec;
}

}  // namespace

void walk(const std::string& root, const std::function<void(const folder&)>& visit,
          const walk_options& options) {
    if (root.empty()) return;
    const fs::path skip = to_path(options.skip);
    // An explicit stack, so that deep trees cannot exhaust the thread's stack.
    std::vector<folder> pending{{root, ".", {}}};
    bool at_root = true;
    while (!pending.empty()) {
        folder f = std::move(pending.back());
        pending.pop_back();
        const fs::path dir = to_path(f.path);
        std::error_code ec;
        if (!at_root) {
            // A name that has turned into a link since its listing is not followed.
            if (fs::symlink_status(dir, ec).type() == fs::file_type::symlink) continue;
            if (!skip.empty() && fs::equivalent(dir, skip, ec)) continue;
        }
        at_root = false;
        std::vector<std::string> subs;
        if (auto err = list(dir, f.files, subs)) {
            if (options.unlisted)
                options.unlisted(f.path, "cannot list '" + f.path + "': " + err.message());
            continue;
        }
        visit(f);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            pending.push_back({join(f.path, *it), f.rel == "." ? *it : join(f.rel, *it), {}});
    }
}

}  // namespace platform
