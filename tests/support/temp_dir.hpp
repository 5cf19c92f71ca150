// A fresh temporary folder as the working directory for one test; the old
// working directory comes back and the folder goes after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace test_support {

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        dir = fresh_folder();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;

  private:
    // A new folder of a random name, made here and nowhere else (also on Windows).
    static std::filesystem::path fresh_folder() {
        std::random_device seed;
        std::mt19937_64 rng(seed());
        for (;;) {
            auto p = std::filesystem::temp_directory_path() /
                     ("pagrovo-unit-" + std::to_string(rng() % 100000000000ull));
            if (std::filesystem::create_directory(p)) return p;
        }
    }
    std::filesystem::path old_cwd_;
};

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
