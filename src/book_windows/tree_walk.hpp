// The folder scan's walk over a tree, without any window.
#pragma once

#include <functional>
#include <string>

namespace tree_walk {

// Calls on_file(folder, name) for every file under top, top-down: the files
// lying directly in a folder first, then each sub-folder with everything below
// it, all in the order the file system lists them. Hidden files count; links
// to folders are not entered; folders that cannot be listed are skipped
// without a word. top is used exactly as given; a sub-folder's path is its
// parent's path joined with its name.
using file_fn = std::function<void(const std::string& folder, const std::string& name)>;
void walk(const std::string& top, const file_fn& on_file);

}  // namespace tree_walk
