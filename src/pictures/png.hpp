// PNG files decoded with libpng into 8-bit RGBA, for the interface's own
// pictures, which need no image library.
#pragma once

#include <string_view>
#include <vector>

#include "pictures/pictures.hpp"

namespace png_file {

// Whether the bytes begin with the PNG signature.
bool looks_like_png(std::string_view head);
// Width and height from the header; false when there is no readable header.
bool size_of(std::string_view file, int& width, int& height);

using pictures::picture;
// Any colour type and depth as 8-bit RGBA (16-bit samples keep their high
// byte, no gamma change). Throws std::runtime_error with libpng's text.
picture decode(std::string_view file);

}  // namespace png_file
