// Icon files (ICO): the largest picture they hold, either as the PNG file it
// is stored as or decoded from its bitmap into 8-bit RGBA.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pictures/pictures.hpp"

namespace ico {

// The entry's size, and either the PNG file it is stored as or its pixels.
struct picture : pictures::picture {
    std::string png;  // the stored PNG file, when it is one (rgba is then empty)
};

// Whether the bytes begin like an icon file.
bool looks_like_ico(std::string_view head);
// The entry with the most pixels (then the most colour bits). Throws
// std::runtime_error when the file is not a readable icon.
picture decode(std::string_view file);
// The icon in the file at path: nothing when the file cannot be opened or,
// with only_icons, does not begin like an icon. Throws pictures::Error with
// the path and the reason when it is no readable icon.
std::optional<picture> read(const std::string& path, bool only_icons);

}  // namespace ico
