// Where a cache copy goes, without any window.
#pragma once

#include <string>

namespace cache_rules {

// The name of the copy's folder under cache: the chosen folder's base name,
// or, when that names another folder ("." and "..", and on Windows a name
// that the system trims or that holds a drive), the name of the folder the
// path names, resolved as the system resolves it when the walk opens it.
// Empty, so that the copy goes straight into cache, for an empty path, a
// path ending in a separator and a root; never "." or "..".
std::string copy_name(const std::string& chosen);

}  // namespace cache_rules
