// pagrovo.exe as Windows reads it: its manifest through an activation context,
// its version resource through the version API, the Windows version its
// header asks for. What was read is printed for the record.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "platform/platform.hpp"

namespace {

// Wide and at namespace scope: the calls below are the W variants, and c_str() stays valid for as
// long as a test runs.
const std::wstring kExe = platform::to_path(PAGROVO_EXE).wstring();
// A setting is looked up by its namespace together with its name. dpiAware belongs to the 2005
// one, dpiAwareness and longPathAware to the 2016 one; with the wrong pairing the lookup fails and
// setting() gives "(none)".
const wchar_t kSettings2005[] = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const wchar_t kSettings2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

std::string utf8(const std::wstring& w) {
    return platform::to_utf8(std::filesystem::path(w));
}

// Gives the raw manifest: resource 1 of type 24, which is RT_MANIFEST. An exe that cannot be
// opened and one without that resource both give an empty string, which the test below stops on.
std::string manifest_text() {
    // Mapped as data only, so none of the program's code runs and its DLLs are not loaded.
    HMODULE m = LoadLibraryExW(kExe.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!m) return "";
    std::string text;
    if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        auto* p = static_cast<const char*>(LockResource(LoadResource(m, r)));
        // The resource lies in the mapped file and carries no closing null: its length comes from
        // SizeofResource, and the bytes are copied out before FreeLibrary takes the mapping away.
        if (p) text.assign(p, SizeofResource(m, r));
    }
    FreeLibrary(m);
    return text;
}

// One windowsSettings value of the manifest, as the activation context has it.
std::string setting(HANDLE ctx, const wchar_t* ns, const wchar_t* name) {
    wchar_t buf[64] = {};
    SIZE_T got = 0;
    // A missing setting and a value too long for buf both end here. No case expects "(none)", so
    // either one shows up as a mismatch.
    if (!QueryActCtxSettingsW(0, ctx, ns, name, buf, 64, &got)) return "(none)";
    return utf8(buf);
}

TEST(Resources, ManifestAsTheLoaderReadsIt) {
    const std::string text = manifest_text();
    ASSERT_FALSE(text.empty()) << "no manifest resource 1";
    std::printf("manifest resource 1 (%zu bytes):\n%s\n", text.size(), text.c_str());

    ACTCTXW a{};
    a.cbSize = sizeof a;
    // Without this flag lpResourceName is ignored.
    a.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    a.lpSource = kExe.c_str();
    a.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE ctx = CreateActCtxW(&a);
    // CreateActCtxW reports failure as INVALID_HANDLE_VALUE, not null. Leaving the test here leaks
    // nothing, as there is no context yet.
    ASSERT_NE(ctx, INVALID_HANDLE_VALUE) << "the manifest is refused: " << GetLastError();
    struct Case {
        const wchar_t* ns;
        const wchar_t* name;
        std::string want;
    };
    // The two DPI values have to agree: a Windows that knows dpiAwareness goes by it and passes
    // over dpiAware, an older one reads only dpiAware.
    const Case cases[] = {
        {kSettings2005, L"dpiAware", "false"},
        {kSettings2016, L"dpiAwareness", "unaware"},
        {kSettings2016, L"longPathAware", "true"},
    };
    for (const auto& c : cases) {
        std::string got = setting(ctx, c.ns, c.name);
        std::printf("activation context: %s = %s\n", utf8(c.name).c_str(), got.c_str());
        // EXPECT, not ASSERT: the remaining settings are still read and the context is still
        // released after a mismatch.
        EXPECT_EQ(got, c.want) << utf8(c.name);
    }
    ReleaseActCtx(ctx);

    // What the context does not expose as settings, from the text itself.
    for (const char* part : {
             "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

// The whole version resource, or an empty block when there is none or it cannot be read.
// VerQueryValueW hands out pointers into this block, so it must outlive every value taken from it.
std::vector<char> version_block() {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(kExe.c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(kExe.c_str(), 0, size, block.data())) block.clear();
    return block;
}

// Looks up one string of one language, for instance \StringFileInfo\040904B0\ProductName. The
// value is copied, so the result does not depend on the block.
std::string version_string(std::vector<char>& block, const std::wstring& lang,
                           const std::wstring& name) {
    wchar_t* value = nullptr;
    UINT len = 0;
    std::wstring key = L"\\StringFileInfo\\" + lang + L"\\" + name;
    if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) ||
        !value)
        return "(none)";
    // For strings len counts characters, the closing null included: "Pagrovo" comes with len 8 and
    // 7 are kept. An empty value with len 0 is not indexed.
    return utf8(std::wstring(value, len && value[len - 1] == 0 ? len - 1 : len));
}

TEST(Resources, VersionAsExplorerReadsIt) {
    auto block = version_block();
    ASSERT_FALSE(block.empty()) << "no version resource";

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // "2.0beta4": 2.0.0.4, a pre-release.
    int major = -1, minor = -1, build = -1;
    char tag[16] = {};
    // "2.0beta4" gives major 2, minor 0, tag "beta" and build 4. The width 15 leaves room for the
    // null in tag. A version without a lowercase tag and a number after it, such as "2.0",
    // converts fewer than four fields and stops the test here.
    ASSERT_EQ(std::sscanf(version.c_str(), "%d.%d%15[a-z]%d", &major, &minor, tag, &build), 4)
        << version;
    std::printf("fixed file version %u.%u.%u.%u, flags %#lx\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS), fixed->dwFileFlags);
    // MAKELONG takes the low word first, so major lands in the high word: 2.0 is 0x00020000, and
    // build 4 below is 0x00000004.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(build, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    // Masked, so other flags may be set without failing this.
    EXPECT_EQ(fixed->dwFileFlags & VS_FF_PRERELEASE, DWORD(VS_FF_PRERELEASE));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

    WORD* langs = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&langs), &len));
    // Here len counts bytes: two pairs of 16-bit language and code page. Checked before the four
    // words are read.
    ASSERT_EQ(len, 8u);
    EXPECT_EQ(langs[0], 0x0409);
    EXPECT_EQ(langs[1], 1200);
    EXPECT_EQ(langs[2], 0x0404);
    EXPECT_EQ(langs[3], 1200);

    struct Case {
        std::wstring lang;
        std::string description;
    };
    // Each key is a pair from the translation table in hex: 0x0409 with 1200, which is 0x04B0,
    // makes "040904B0". A language added to the resource needs its pair above and its row here.
    const Case cases[] = {
        {L"040904B0", "Pagrovo, a launcher for electronic books"},
        {L"040404B0", "Pagrovo 電子書啟動器"},
    };
    for (const auto& c : cases) {
        for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion",
                                    L"FileDescription", L"OriginalFilename"})
            std::printf("%s %s: %s\n", utf8(c.lang).c_str(), utf8(name).c_str(),
                        version_string(block, c.lang, name).c_str());
        EXPECT_EQ(version_string(block, c.lang, L"ProductName"), "Pagrovo");
        EXPECT_EQ(version_string(block, c.lang, L"ProductVersion"), version);
        EXPECT_EQ(version_string(block, c.lang, L"FileVersion"), version);
        EXPECT_EQ(version_string(block, c.lang, L"FileDescription"), c.description);
        EXPECT_EQ(version_string(block, c.lang, L"OriginalFilename"), "pagrovo.exe");
    }
}

TEST(Resources, HeaderAsksForWindows10) {
    // Binary, since text mode would change line ends and shift every offset in the headers.
    std::ifstream f(std::filesystem::path(kExe), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(f), {}};
    ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    // e_lfanew is the offset of the NT headers; they must lie within the bytes read before the
    // cast below looks at them.
    ASSERT_LT(size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    const auto& o = nt->OptionalHeader;
    std::printf("subsystem %u, version %u.%u; operating system version %u.%u\n", o.Subsystem,
                o.MajorSubsystemVersion, o.MinorSubsystemVersion, o.MajorOperatingSystemVersion,
                o.MinorOperatingSystemVersion);
    EXPECT_EQ(o.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // The loader refuses a program whose subsystem version is above that of the running Windows.
    // The minor operating system version is printed but not checked.
    EXPECT_EQ(o.MajorSubsystemVersion, 10);
    EXPECT_EQ(o.MinorSubsystemVersion, 0);
    EXPECT_EQ(o.MajorOperatingSystemVersion, 10);
}

}  // namespace
