// A stand-in book for the Windows tests: records its command line and current
// folder, as UTF-8, in marker-record.txt beside itself, then ends.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain() {
    wchar_t self[32768];
    DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring record(self, n);
    record = record.substr(0, record.find_last_of(L'\\') + 1) + L"marker-record.txt";
    wchar_t cwd[32768];
    DWORD m = GetCurrentDirectoryW(32768, cwd);
    std::string line =
        "cmdline=" + utf8(GetCommandLineW()) + "\r\ncwd=" + utf8(std::wstring(cwd, m)) + "\r\n";
    // Written in one go to a new name, then renamed: a reader never sees half a record.
    std::wstring tmp = record + L".tmp";
    FILE* f = _wfopen(tmp.c_str(), L"wb");
    if (!f) return 1;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    return MoveFileExW(tmp.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
