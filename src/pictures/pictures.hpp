// Pictures: files read into RGBA pixels, at their own size or scaled, and
// read ahead at start-up. The one header for the rest of the program. The
// interface's own pictures (PNG and ICO files of up to a million pixels) are
// read without the image library; every other picture goes to it, loaded on
// first need. Safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pictures {

// A picture that cannot be read or scaled; what() is the reader's text.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // top row first, 4 bytes a pixel
};

enum class filter { lanczos, bicubic };

// The file scaled to exactly width x height, stretched or squeezed. Throws
// Error.
std::vector<unsigned char> scaled(const std::string& path, int width, int height, filter f);
// The file at its own size. Throws Error.
picture natural(const std::string& path);
// Pixels already read, scaled to exactly width x height.
std::vector<unsigned char> scale(const picture& p, int width, int height, filter f);

// Throws Error naming the file when it can be read but is no icon that the
// program's own decoder reads (cut short, not an ICO at all).
void check_icon(const std::string& path);

// What a file was when it was looked at: its size and modification time.
struct file_stamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type mtime{};
    bool known = false;  // a regular file whose size and time could be read
    // Whether both name the same version of a file; unknown matches nothing.
    bool same(const file_stamp& o) const {
        return known && o.known && size == o.size && mtime == o.mtime;
    }
};
file_stamp stamp_of(const std::string& path);

// One picture to read ahead: scaled to width x height, or at its own size
// when both are 0.
struct request {
    std::string path;
    int width = 0, height = 0;
    filter f = filter::lanczos;
};

// Makes the worker threads that read ahead, unless made already. Call it
// before the image library loads: a thread made while a library loads waits
// until it is loaded.
void make_workers();
// Starts loading and starting the image library on a worker thread, so that
// it is there when the first picture needs it. Call it on the interface
// thread, before the toolkit starts.
void preload_library();
// Hands the pictures to the workers, which take them in this order; a request
// already started is not started again.
void read_ahead(const std::vector<request>& pictures);
// The picture read ahead for exactly this request, when the file has not
// changed since; it is then forgotten. Waits while a worker reads it, and
// reads it on the calling thread when no worker has begun. Nothing when no
// such request was started or its read failed: the caller reads it itself,
// so that a failure has the same words as always.
std::optional<picture> take(const request& picture);
// Whether the read ahead for this request has ended and waits to be taken.
bool read_ahead_done(const request& picture);

}  // namespace pictures
