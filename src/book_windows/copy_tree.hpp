// Walking a folder tree and copying single files, for the cache window's
// worker. No toolkit here; failures are std::runtime_error with a short text.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace copy_tree {

// One folder as the walk reaches it.
struct folder {
    std::string path;                // the root as given, then names joined below it
    std::string rel;                 // "." for the root, else the joined names below it
    std::vector<std::string> files;  // everything that is not a folder, in listing order
};

// Which file system object a path names (st_dev, st_ino).
struct file_id {
    dev_t dev;
    ino_t ino;
    bool operator==(const file_id&) const = default;
};
// The object the path names (links followed); nothing when it cannot be looked at.
std::optional<file_id> id_of(const std::string& path);

// Walks root top-down: each folder is listed when the walk reaches it and
// visited with its files before its sub-folders are entered, in listing
// order, each with its whole subtree before the next. Folders that cannot be
// listed are skipped with their subtree; an empty or missing root yields
// nothing. Links to folders are not entered, and a folder below the root
// that is skip (the destination of a copy) is left out with its subtree.
void walk(const std::string& root, const std::function<void(const folder&)>& visit,
          std::optional<file_id> skip = std::nullopt);

}  // namespace copy_tree
