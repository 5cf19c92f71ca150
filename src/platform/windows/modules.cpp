// Modules of the image library. Built with the picture code, as on POSIX.
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/windows/text.hpp"

namespace platform {

bool load_module(const std::string& name) {
    // Never freed: a module stays for the rest of the run.
    return LoadLibraryW(wide(name).c_str()) != nullptr;
}

}  // namespace platform
