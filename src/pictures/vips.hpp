// Reading pictures with the image library.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
#include <vips/vips8>

#include "pictures/pictures.hpp"

namespace picture_io {

using pictures::Error;

// Starts the image library once; safe on any thread.
void ready();
// The picture as 8-bit sRGB without alpha (3 bands).
vips::VImage to_rgb(vips::VImage img);
// The picture as 8-bit sRGB with alpha (4 bands).
vips::VImage to_rgba(vips::VImage img);
// Opens a picture file, letting the library tell the format from the content.
vips::VImage open(const std::string& path);
// Opens a picture that is about to be scaled to width x height. Loaders that
// can decode at a reduced size (JPEG) do so by the largest power of two that
// still leaves the picture at least as large as the target.
vips::VImage open_for_size(const std::string& path, int width, int height);
// The pixels (RGBA, row by row) of the picture scaled to exactly width x
// height, stretched or squeezed; transparent pixels leave no fringes.
std::vector<unsigned char> scale_to_rgba(vips::VImage img, int width, int height,
                                         VipsKernel kernel);
// A picture file scaled to exactly width x height, as RGBA pixels row by
// row; safe on any thread.
std::vector<unsigned char> read_scaled(const std::string& path, int width, int height,
                                       VipsKernel kernel);
// Held while a picture pipeline is built, run and freed: the vector code
// that the library generates is not safe to make and free on several
// threads at once, so pipelines run one at a time.
std::unique_lock<std::mutex> one_pipeline();

// The pixels of a 4-band 8-bit picture, row by row.
std::vector<unsigned char> pixels(const vips::VImage& rgba);

// The library's error text of a failure, clearing its error buffer.
std::string take_error(const vips::VError& e);

}  // namespace picture_io
