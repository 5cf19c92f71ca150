// Where Tcl's script library lies on Windows: in the folder lib beside the
// program, wherever the user unzipped it.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace platform {

std::optional<std::string> tcl_library() {
    std::vector<wchar_t> buf(32768);
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0 || n >= buf.size()) return std::nullopt;
    std::filesystem::path lib =
        std::filesystem::path(std::wstring(buf.data(), n)).parent_path() / L"lib" / L"tcl8.6";
    // Elsewhere (a test program in the build tree) Tcl looks for itself.
    std::error_code ec;
    if (!std::filesystem::exists(lib / L"init.tcl", ec)) return std::nullopt;
    // Tcl's own form, with forward slashes.
    return to_utf8(lib.generic_wstring());
}

}  // namespace platform
