// The image library built into the program.
#include <mutex>

#include "pictures/library.hpp"
#include "pictures/pictures.hpp"

namespace picture_library {

const picture_library_api& get() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] { pagrovo_picture_library()->start(failure); });
    if (!failure.empty()) throw pictures::Error(failure);
    return *pagrovo_picture_library();
}

}  // namespace picture_library

// Linked in, the library is mapped already; starting it takes a moment only.
void pictures::preload_library() {
    try {
        picture_library::get();
    } catch (const pictures::Error&) {
        // Reported by the picture that needs it.
    }
}
