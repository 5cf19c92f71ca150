// A fresh temporary folder as the working directory for one test; the old
// working directory comes back and the folder goes after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "temp_folder.hpp"

namespace test_support {

class TempDirTest : public ::testing::Test {
  protected:
    explicit TempDirTest(std::string stem = "pagrovo-unit") : stem_(std::move(stem)) {}
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        dir = make_temp_dir(stem_);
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
    std::string stem_;
    std::filesystem::path old_cwd_;
};

}  // namespace test_support
