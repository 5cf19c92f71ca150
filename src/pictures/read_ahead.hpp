// Pictures read ahead on worker threads while the toolkit starts and the main
// window is built: each is taken at the step that needs it, which fails just
// as a read there would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pictures/pictures.hpp"

namespace picture_prefetch {

// One picture to read: scaled to width x height, or at its own size when both
// are 0.
struct request {
    std::string path;
    int width = 0, height = 0;
    bool bicubic = false;
};

// Makes the worker threads that read ahead, unless made already. Call it
// before the image library loads: a thread made while a library loads waits
// until it is loaded.
void make_workers();
// Hands the pictures to the workers, which take them in this order; a request
// already started is not started again.
void start(const std::vector<request>& pictures);

// The picture read ahead for exactly this request, when the file has not
// changed since; it is then forgotten. Waits while a worker reads it, and
// reads it on the calling thread when no worker has begun. Nothing when no
// such request was started or its read failed: the caller reads it itself,
// so that a failure has the same words as always.
std::optional<picture_read::picture> take(const request& picture);

}  // namespace picture_prefetch
