// Temporary folders and small files for tests and benchmarks.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace test_support {

// A new, empty folder under the system's temporary folder, named stem-XXXXXX.
inline std::filesystem::path make_temp_dir(const std::string& stem) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make " + tmpl);
    return tmpl;
}

// The shipped pictures, copied into dir/assets.
inline void install_assets(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "assets");
    for (const auto& e : fs::directory_iterator(fs::path(SOURCE_DIR) / "src/embedded/pictures"))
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

// A file with the given content and permission bits.
inline void write_file(const std::filesystem::path& p, const std::string& content,
                       mode_t mode = 0644) {
    write_bytes(p, content);
    ::chmod(p.c_str(), mode);
}

// The permission bits of a file, set-id and sticky bits included.
inline mode_t mode_of(const std::filesystem::path& p) {
    struct stat st;
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace test_support
