// The image library's share of picture reading: every picture that
// read.cpp does not read itself (photographs, large or unusual files).
// Built into the program, or a module of its own that is loaded on first
// need, so that a start without such a picture never maps the library and
// the hundred libraries it links.
#pragma once

#include <string>
#include <vector>

// The module's one entry, the same in both builds. Failures come back as
// text, never as exceptions across the module's edge.
struct picture_library_api {
    bool (*start)(std::string& error);
    // Scaled to exactly width x height, RGBA row by row.
    bool (*read_scaled)(const std::string& path, int width, int height, bool bicubic,
                        std::vector<unsigned char>& rgba, std::string& error);
    // At its own size.
    bool (*read)(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba,
                 std::string& error);
};
extern "C" const picture_library_api* pagrovo_picture_library();

namespace picture_library {

// The library, loaded and started; waits while another thread loads it.
// Throws pictures::Error when it cannot be loaded or started.
const picture_library_api& get();

}  // namespace picture_library
