// Library modules (the program's own ones loaded from its folder), the C
// library's memory arenas, the environment and the CPUs the process may use.
#include <dlfcn.h>
#include <sched.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

extern char** environ;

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

namespace {

const char kModulesVariable[] = "VIPSHOME";
// What the variable held before the program changed it.
std::optional<std::string> g_modules_before;
bool g_modules_held = false;

}  // namespace

void hold_back_library_modules() {
    if (g_modules_held) return;
    g_modules_before = get_env(kModulesVariable);
    g_modules_held = true;
    ::setenv(kModulesVariable, "/nonexistent/pagrovo", 1);
}

std::vector<std::string> started_environment() {
    const std::string prefix = std::string(kModulesVariable) + "=";
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        if (g_modules_held && std::string_view(*e).substr(0, prefix.size()) == prefix) continue;
        out.emplace_back(*e);
    }
    if (g_modules_held && g_modules_before) out.push_back(prefix + *g_modules_before);
    return out;
}

int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

std::optional<std::string> get_env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace platform
