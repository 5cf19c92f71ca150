// The image library built into the program.
#include <mutex>

#include "pictures/error.hpp"
#include "pictures/library.hpp"

namespace picture_library {

const picture_library_api& get() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] { pagrovo_picture_library()->start(failure); });
    if (!failure.empty()) throw picture_io::Error(failure);
    return *pagrovo_picture_library();
}

// Linked in, the library is mapped already; starting it takes a moment only.
void preload() {
    try {
        get();
    } catch (const picture_io::Error&) {
        // Reported by the picture that needs it.
    }
}

}  // namespace picture_library
