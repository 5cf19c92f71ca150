// On POSIX Tcl finds the script library where the system installed it.
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace platform {

std::optional<std::string> tcl_library() {
    return std::nullopt;
}

}  // namespace platform
