// Text files in the system's ANSI code page that must not be lost to it.
#include <stdexcept>
#include <string>

#include "platform/platform.hpp"

namespace platform {

std::string to_ansi_or_marked_utf8(const std::string& utf8) {
    try {
        return to_ansi(utf8);
    } catch (const std::runtime_error&) {
        // The byte-order mark tells editors the text is UTF-8, not the code page.
        return "\xEF\xBB\xBF" + utf8;
    }
}

}  // namespace platform
