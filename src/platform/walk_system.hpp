// What the one folder walk asks of the system; posix/walk_system.cpp and
// windows/walk_system.cpp answer it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::walk_system {

// Lists exactly the folder dir names: the names of its files (everything
// that is not a folder, broken and looping links included) and of its
// sub-folders, in listing order; links to folders are in neither. The
// system's description of the failure when it cannot be listed.
std::optional<std::string> list(const std::string& dir, std::vector<std::string>& files,
                                std::vector<std::string>& folders);

// Whether the path itself is a link (not followed).
bool is_link(const std::string& path);

// Whether both paths name the same existing folder.
bool same_folder(const std::string& a, const std::string& b);

}  // namespace platform::walk_system
