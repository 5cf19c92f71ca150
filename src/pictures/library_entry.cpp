// The image library's side of picture_library.hpp.
#include "pictures/library.hpp"
#include "pictures/vips.hpp"

namespace {

// Runs f and turns a std::exception into text, which keeps it inside the module; whatever f had
// stored before the failure stays as it is.
template <class F>
bool guarded(std::string& error, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool start(std::string& error) {
    return guarded(error, [] { picture_io::ready(); });
}

bool read_scaled(const std::string& path, int width, int height, bool bicubic,
                 std::vector<unsigned char>& rgba, std::string& error) {
    return guarded(error, [&] {
        rgba = picture_io::read_scaled(path, width, height,
                                       bicubic ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LANCZOS3);
    });
}

bool read(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba,
          std::string& error) {
    return guarded(error, [&] {
        // Declared outside the try so that it is still held while the handler takes the error
        // text, and so that it outlives img.
        auto hold = picture_io::one_pipeline();
        try {
            auto img = picture_io::to_rgba(picture_io::open(path));
            rgba = picture_io::pixels(img);
            width = img.width();
            height = img.height();
        } catch (const vips::VError& e) {
            // Rethrown so that guarded reports the text from take_error rather than the VError's
            // own what().
            throw picture_io::Error(picture_io::take_error(e));
        }
    });
}

const picture_library_api g_api{start, read_scaled, read};

}  // namespace

const picture_library_api* pagrovo_picture_library() {
    return &g_api;
}
