// What Tcl/Tk needs of the system on Windows: its script library, window
// icons and the title bar.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/windows/text.hpp"

namespace platform {

// In the folder lib beside the program, wherever the user unzipped it.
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

void set_dark_title_bar(unsigned long long window_id) {
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (!dwm) throw std::runtime_error(system_message(GetLastError(), "dwmapi.dll"));
    using SetAttr = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    auto set = reinterpret_cast<SetAttr>(
        reinterpret_cast<void (*)()>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (!set) throw std::runtime_error(system_message(GetLastError(), "DwmSetWindowAttribute"));
    const DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
    HWND hwnd = GetParent(reinterpret_cast<HWND>(static_cast<uintptr_t>(window_id)));
    int value = 1;
    // The result is not examined: older systems reject the attribute quietly.
    set(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &value, sizeof(value));
}

bool tk_reads_ico_icons() {
    return true;
}

// Tk draws text with the system's fonts, which need no configuration read.
void read_font_configuration() {}

}  // namespace platform
