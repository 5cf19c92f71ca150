// Reading pictures with the image library.
#pragma once

#include <vips/vips8>

#include <string>
#include <vector>

namespace picture_io {

// Starts the image library once; safe to call from anywhere.
void ready();
// The picture as 8-bit sRGB with alpha (4 bands).
vips::VImage to_rgba(vips::VImage img);
// Opens a picture file, letting the library tell the format from the content.
vips::VImage open(const std::string& path);
// The pixels of a 4-band 8-bit picture, row by row.
std::vector<unsigned char> pixels(const vips::VImage& rgba);

}  // namespace picture_io
