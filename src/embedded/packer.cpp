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
#include "platform/walk.hpp"

namespace embedded {
namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(platform::to_path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return bytes;
}

}  // namespace

void auto_convert() {
    std::vector<std::string> infos;
    // Folders that cannot be listed are skipped, so a missing "assets" gives
    // no row at all.
    platform::walk("assets", [&](const platform::folder& f) {
        for (const auto& name : f.files)
            infos.push_back(make_row(name, read_file(platform::join(f.path, name))));
    });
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
