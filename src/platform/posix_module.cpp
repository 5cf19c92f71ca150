// The program's own modules, loaded from the program's folder. Apart from
// posix_library.cpp, so that a program using it links no GLib.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/platform.hpp"

namespace platform {

void* module_symbol(const std::string& module, const std::string& symbol, std::string& error) {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string path = ec ? module : (program.parent_path() / module).string();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* address = handle ? dlsym(handle, symbol.c_str()) : nullptr;
    if (!address) {
        const char* text = dlerror();
        error = text ? text : module + ": cannot be loaded";
    }
    return address;
}

}  // namespace platform
