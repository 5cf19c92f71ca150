// Matching and naming of the folder scan's hits, without any window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace scan_rules {

// The one rule for a file name's base name and extension.
using platform::rules::name_parts;
using platform::rules::split_name;

// Whether the file is a hit: its base name is one of the filters (whole,
// case-sensitive) and, when must_be_executable, its extension is ".exe".
bool is_hit(std::string_view file_name, const std::vector<std::string>& filter_list,
            bool must_be_executable);

// The book's name: the last component of the folder's path, where a drive or
// a network share at its start is no component (windows only); the file's
// base name when there is none, as for a root folder.
std::string display_name(std::string_view folder, std::string_view file_name, bool windows);

// The path as a row shows it: "/" as the only separator (windows turns every
// "\\" into "/"; elsewhere "\\" is an ordinary character and stays).
std::string row_path(std::string_view path, bool windows);

// The row "{name}>{path}" of a hit at path, the file file_name in folder.
std::string hit_row(std::string_view folder, std::string_view file_name, std::string_view path,
                    bool windows);

}  // namespace scan_rules
