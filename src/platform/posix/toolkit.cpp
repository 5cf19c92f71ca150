// What Tcl/Tk needs of the system on POSIX: the font configuration read
// ahead of it, its script library, window icons and the title bar.
#include <fontconfig/fontconfig.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/platform.hpp"

namespace platform {

void read_font_configuration() {
    FcInit();
}

// Tcl finds the script library where the system installed it.
std::optional<std::string> tcl_library() {
    return std::nullopt;
}

void set_dark_title_bar(unsigned long long) {
    throw std::runtime_error("dwmapi is not available");
}

bool tk_reads_ico_icons() {
    return false;
}

}  // namespace platform
