// For the Windows journeys: prints, in UTF-8, the text of every message box
// now shown with the given title, one box a line. Usage: box_text TITLE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring text_of(HWND w) {
    wchar_t buf[4096] = {};
    GetWindowTextW(w, buf, 4096);
    return buf;
}

// The box's words are in its static controls; the icon's has none.
BOOL CALLBACK words(HWND child, LPARAM out) {
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    const std::wstring t = text_of(child);
    if (std::wstring(cls) == L"Static" && !t.empty()) *reinterpret_cast<std::wstring*>(out) += t;
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", argv[1]));) {
        std::wstring all;
        EnumChildWindows(box, words, reinterpret_cast<LPARAM>(&all));
        for (auto& c : all)
            if (c == L'\r' || c == L'\n') c = L' ';
        std::printf("%s\n", utf8(all).c_str());
    }
    return 0;
}
