// Temporary folders and small files for tests and benchmarks.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace test_support {

// A new, empty folder under the system's temporary folder, named stem-N
// with a random N; made here and nowhere else (also on Windows).
inline std::filesystem::path make_temp_dir(const std::string& stem) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    for (int tries = 0; tries < 100; ++tries) {
        auto p = std::filesystem::temp_directory_path() /
                 (stem + "-" + std::to_string(rng() % 100000000000ull));
        if (std::filesystem::create_directory(p)) return p;
    }
    throw std::runtime_error("cannot make a folder for " + stem);
}

// The folder of the shipped pictures: the source tree's, or the copy that a
// test rerun as another user reads (the source tree may be closed to it).
inline std::filesystem::path shipped_pictures() {
    if (const char* copy = std::getenv("PAGROVO_TEST_PICTURES")) return copy;
    return std::filesystem::path(SOURCE_DIR) / "src/embedded/pictures";
}

// The shipped pictures, copied into dir/assets.
inline void install_assets(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "assets");
    for (const auto& e : fs::directory_iterator(shipped_pictures()))
        fs::copy_file(e.path(), dir / "assets" / e.path().filename(),
                      fs::copy_options::overwrite_existing);
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path().empty() ? "." : p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Text as this program writes it: every line break a CR LF.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A file with the given content and permission bits.
inline void write_file(const std::filesystem::path& p, const std::string& content,
                       unsigned mode = 0644) {
    write_bytes(p, content);
    std::error_code ec;
    std::filesystem::permissions(p, std::filesystem::perms(mode),
                                 std::filesystem::perm_options::replace, ec);
}

// The permission bits of a file, set-id and sticky bits included.
inline unsigned mode_of(const std::filesystem::path& p) {
    std::error_code ec;
    return unsigned(std::filesystem::status(p, ec).permissions()) & 07777;
}

}  // namespace test_support
