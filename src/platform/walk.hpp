// The one walk over a folder tree, for the folder scan, the cache copy and
// the packer.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// One folder as the walk reaches it.
struct folder {
    std::string path;                // the root as given, then names joined below it
    std::string rel;                 // "." for the root, else the joined names below it
    std::vector<std::string> files;  // everything that is not a folder, in listing order
};

struct walk_options {
    // A folder below the root that is left out with its subtree (the
    // destination of a copy that lies inside what it copies); none when empty.
    std::string skip;
    // Told of every folder that cannot be listed, with a text naming it and
    // the system's description; without it such folders are skipped silently.
    std::function<void(const std::string& path, const std::string& error)> unlisted;
};

// Walks root top-down: each folder is listed when the walk reaches it and
// visited with its files before its sub-folders are entered, in listing
// order, each with its whole subtree before the next. Every file counts,
// hidden ones included; links to folders are not entered (a broken or looping
// link is a file). A folder that cannot be listed is left out with its
// subtree; an empty root names no folder and yields nothing. Paths are UTF-8;
// a sub-folder's path is its parent's joined with its name.
void walk(const std::string& root, const std::function<void(const folder&)>& visit,
          const walk_options& options = {});

}  // namespace platform
