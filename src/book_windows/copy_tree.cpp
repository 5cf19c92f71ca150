/*
 * Walks a folder tree depth first and hands each folder it could list to a callback. walk keeps
 * the folders still to be entered on a stack of its own instead of recursing, opens each one and
 * passes the descriptor to list, which takes it over. A folder to be left out is known by device
 * and inode number, so it is recognised whatever path leads to it.
 */
#include "book_windows/copy_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/platform.hpp"

namespace copy_tree {
namespace {

file_id id(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// Lists dir into files and sub-folder names; false when it cannot be listed.
bool list(int dir_fd, std::vector<std::string>& files, std::vector<std::string>& subs) {
    DIR* d = ::fdopendir(dir_fd);
    if (!d) {
        ::close(dir_fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // readdir gives null both at the end and on an error; only errno, cleared before each
        // call, tells the two apart.
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            ok = errno == 0;
            break;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
        }
        if (type == DT_DIR) {
            subs.push_back(std::move(name));
        } else if (type == DT_LNK && ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 &&
                   S_ISDIR(st.st_mode)) {
            // A link to a folder is neither entered nor copied.
        } else {
            // Links to files, dangling links and entries whose type cannot be found out land here
            // too.
            files.push_back(std::move(name));
        }
    }
    ::closedir(d);
    return ok;
}

}  // namespace

std::optional<file_id> id_of(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return id(st);
}

void walk(const std::string& root, const std::function<void(const folder&)>& visit,
          std::optional<file_id> skip) {
    if (root.empty()) return;
    struct pending {
        std::string path, rel;
    };
    std::vector<pending> stack{{root, "."}};
    bool at_root = true;
    while (!stack.empty()) {
        pending p = std::move(stack.back());
        stack.pop_back();
        // Below the root a name that has turned into a link is not followed.
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at_root ? 0 : O_NOFOLLOW);
        int fd = ::open(p.path.c_str(), flags);
        if (fd < 0) {
            at_root = false;
            continue;
        }
        struct stat st;
        if (!at_root && skip && ::fstat(fd, &st) == 0 && id(st) == *skip) {
            ::close(fd);
            continue;
        }
        at_root = false;
        folder f{p.path, p.rel, {}};
        std::vector<std::string> subs;
        // A listing that broke off halfway counts as failed: its partial names are dropped and
        // nothing below is entered.
        if (!list(fd, f.files, subs)) continue;
        visit(f);
        // Pushed in reverse, since the stack gives back the last one first: for a, b it holds b,
        // a, so a and its whole subtree come before b.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(
                {platform::join(p.path, *it), p.rel == "." ? *it : platform::join(p.rel, *it)});
    }
}

}  // namespace copy_tree
