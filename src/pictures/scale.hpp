// Scaling of 8-bit RGBA pixels to an exact size with the Lanczos or bicubic
// filter, the way Pillow does it: two separable passes whose kernel widens
// with the shrink factor, colours premultiplied by alpha.
#pragma once

#include <vector>

#include "pictures/pictures.hpp"

namespace rgba_scale {

using pictures::filter;

// The pixels (row by row, 4 bytes each) of a width x height picture scaled to
// exactly to_width x to_height, stretched or squeezed.
std::vector<unsigned char> scale(const std::vector<unsigned char>& rgba, int width, int height,
                                 int to_width, int to_height, filter f);

}  // namespace rgba_scale
