// Reading picture files into RGBA pixels. The interface's own pictures (PNG
// and ICO files of up to a million pixels) are read here; every other picture
// goes to the image library (picture_library.hpp). Safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "pictures/error.hpp"

namespace picture_read {

struct picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // row by row, 4 bytes a pixel
};

// The file scaled to exactly width x height with Lanczos (or bicubic),
// stretched or squeezed. Throws picture_io::Error.
std::vector<unsigned char> scaled(const std::string& path, int width, int height, bool bicubic);
// The file at its own size. Throws picture_io::Error.
picture natural(const std::string& path);

}  // namespace picture_read
