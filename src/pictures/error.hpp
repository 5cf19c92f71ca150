// The failure of reading or scaling a picture.
#pragma once

#include <stdexcept>

namespace picture_io {

// A picture that cannot be read or scaled; what() is the reader's text.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace picture_io
