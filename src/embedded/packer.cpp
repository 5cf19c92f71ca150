#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded/assets.hpp"
#include "embedded/rows.hpp"
#include "platform/platform.hpp"

namespace embedded {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + utf8(path) + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + utf8(path) + ": " + std::strerror(errno));
    return bytes;
}

// Depth first, top-down, in listing order: a folder's files, then each of its
// sub-folders with all it holds. A folder that cannot be listed is skipped;
// linked folders are not entered.
void walk(const fs::path& folder, std::vector<std::string>& infos) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<fs::path> files, folders;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        std::error_code kind;
        if (it->is_directory(kind)) {
            if (!it->is_symlink(kind)) folders.push_back(it->path());
        } else {
            files.push_back(it->path());
        }
    }
    if (ec) return;
    for (const auto& file : files)
        infos.push_back(make_row(utf8(file.filename()), read_file(file)));
    for (const auto& sub : folders) walk(sub, infos);
}

}  // namespace

void auto_convert() {
    std::vector<std::string> infos;
    walk("assets", infos);
    std::string text;
    for (const auto& row : infos) text += row + "\r\n";

    fs::create_directories("build");
    const char* path = "build/data.txt";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error(std::string("cannot write ") + path + ": " + std::strerror(errno));
    // The file is empty by now: a row the code page cannot hold leaves it so.
    std::string ansi = platform::to_ansi(text);
    out.write(ansi.data(), static_cast<std::streamsize>(ansi.size()));
    out.close();
    if (!out)
        throw std::runtime_error(std::string("cannot write ") + path + ": " + std::strerror(errno));
}

}  // namespace embedded
