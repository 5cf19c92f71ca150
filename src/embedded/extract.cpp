#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "embedded/assets.hpp"
#include "embedded/rows.hpp"
#include "platform/note.hpp"

namespace embedded {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

// A new, empty folder beside "assets" that no other start is using.
fs::path new_partial_folder() {
    std::random_device seed;
    std::mt19937 next(seed());
    for (int tries = 0; tries < 100; ++tries) {
        fs::path p = "assets.partial-" + std::to_string(next() % 100000000u);
        std::error_code ec;
        if (fs::create_directory(p, ec)) return p;
        // Reported as the folder the user knows of.
        if (ec) throw fs::filesystem_error("cannot create", "assets", ec);
    }
    throw std::runtime_error("cannot create a folder beside assets");
}

// The written pictures become "assets". A folder of that name that exists
// by now (made by hand, or by another start) takes them file by file.
void put_in_place(const fs::path& partial) {
    std::error_code ec;
    fs::rename(partial, "assets", ec);
    if (!ec) return;
    if (!fs::is_directory("assets")) throw fs::filesystem_error("cannot create", "assets", ec);
    for (const auto& e : fs::directory_iterator(partial))
        fs::rename(e.path(), fs::path("assets") / e.path().filename());
    fs::remove(partial);
}

}  // namespace

void extract(std::string_view block) {
    std::error_code ec;
    if (fs::exists("assets", ec) && !fs::is_directory("assets", ec))
        throw fs::filesystem_error("cannot create", "assets",
                                   std::make_error_code(std::errc::file_exists));
    // The pictures are written beside "assets" and become it only once all
    // are there: a failure part-way leaves nothing, and the next start
    // extracts again.
    const fs::path partial = new_partial_folder();
    try {
        for (std::string_view line : split_lines(block)) {
            auto row = parse_row(line);
            if (!row) {
                note("無法解析該資訊格式！");
                continue;
            }
            std::string output_image_path = row->file_name + "." + row->file_extension;
            std::string bytes;
            try {
                bytes = decode_base64(row->encoded_image);
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(output_image_path + ": " + e.what());
            }
            write_file(partial / output_image_path, bytes);
            note(output_image_path + " 解壓完成!");
        }
        put_in_place(partial);
    } catch (...) {
        fs::remove_all(partial, ec);
        throw;
    }
    // For the rest of the run: what the program later takes relative to its
    // current directory is taken inside "assets".
    fs::current_path("assets");
}

void auto_extract() {
    extract(data);
}

}  // namespace embedded
