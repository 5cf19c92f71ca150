// Library modules (the program's own ones loaded from its folder), the C
// library's memory arenas and the environment.
#include <dlfcn.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.hpp"

namespace platform {

std::string library_folder(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    const std::string lib = info.dli_fname;
    return lib.substr(0, lib.rfind('/') + 1);
}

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

std::string module_suffix() {
    return "so";
}

void limit_malloc_arenas() {
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 2);
#endif
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

std::optional<std::string> get_env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace platform
