/*
 * Unpacks an asset block into picture files. Each line is parsed, decoded and written before the
 * next is looked at, so a failure leaves the earlier files in place. A line that is no row costs
 * only a note, while a failed decode or write ends the run by throwing.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "embedded/assets.hpp"
#include "embedded/rows.hpp"
#include "platform/note.hpp"

namespace embedded {
namespace {

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Buffered bytes may reach the disk only at close, so the check comes after it.
    if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

void extract(std::string_view block) {
    std::filesystem::create_directories("assets");
    // For the rest of the run: the pictures land here, and so does what the
    // program later takes relative to its current directory.
    std::filesystem::current_path("assets");
    for (std::string_view line : split_lines(block)) {
        auto row = parse_row(line);
        if (!row) {
            note("無法解析該資訊格式！");
            continue;
        }
        std::string output_image_path = row->file_name + "." + row->file_extension;
        std::string bytes;
        try {
            // Decoding comes before the file is opened: a bad row neither creates nor empties one.
            bytes = decode_base64(row->encoded_image);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(output_image_path + ": " + e.what());
        }
        write_file(output_image_path, bytes);
        note(output_image_path + " 解壓完成!");
    }
}

void auto_extract() {
    extract(data);
}

}  // namespace embedded
