// Icon files (ICO): the largest picture they hold, either as the PNG file it
// is stored as or decoded from its bitmap into 8-bit RGBA.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ico {

struct picture {
    int width = 0, height = 0;
    std::string png;                  // the stored PNG file, when it is one
    std::vector<unsigned char> rgba;  // otherwise the pixels, top row first
};

// Whether the bytes begin like an icon file.
bool looks_like_ico(std::string_view head);
// The entry with the most pixels (then the most colour bits). Throws
// std::runtime_error when the file is not a readable icon.
picture decode(std::string_view file);

}  // namespace ico
