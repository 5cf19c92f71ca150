// Library modules, memory arenas, the environment and the CPUs on Windows.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/windows/text.hpp"

namespace platform {

void* module_symbol(const std::string& module, const std::string& symbol, std::string& error) {
    // The program's own folder is the first place a bare name is looked for.
    HMODULE m = LoadLibraryW(wide(module).c_str());
    FARPROC f = m ? GetProcAddress(m, symbol.c_str()) : nullptr;
    if (!f) error = module + ": error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(f);
}

std::string library_folder(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return {};
    std::vector<wchar_t> buf(32768);
    DWORD n = GetModuleFileNameW(module, buf.data(), DWORD(buf.size()));
    if (n == 0 || n >= buf.size()) return {};
    std::string path = to_utf8(std::filesystem::path(std::wstring(buf.data(), n)));
    return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string module_suffix() {
    return "dll";
}

// The system's heap has no per-thread arenas to limit.
void limit_malloc_arenas() {}

// The library carries its loaders inside itself and looks for no modules.
void hold_back_library_modules() {}

int usable_cpus() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    int n = 0;
    for (; process; process &= process - 1) ++n;
    return n > 0 ? n : 1;
}

std::optional<std::string> get_env(const std::string& name) {
    const wchar_t* v = _wgetenv(wide(name).c_str());
    if (!v) return std::nullopt;
    return to_utf8(std::filesystem::path(v));
}

}  // namespace platform
