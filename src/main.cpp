// Start-up: the order of steps and the exit codes.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

#include "app/bookshelf.hpp"
#include "app/picture_io.hpp"
#include "embedded/assets.hpp"
#include "platform/platform.hpp"

namespace {

[[noreturn]] void end(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Workers still scanning or copying stop with the process; nothing waits.
    _exit(code);
}

}  // namespace

int main(int, char** argv) {
    try {
        embedded::auto_convert();
        root_dir = std::filesystem::current_path().string();
        config = platform::join(root_dir, "config.ini");
        std::error_code ec;
        if (!std::filesystem::exists("assets", ec) && !std::filesystem::is_symlink("assets", ec))
            embedded::auto_extract();
        picture_io::ready();
        tk::init(argv[0]);
    } catch (const std::exception& e) {
        std::cerr << "pagrovo: " << e.what() << std::endl;
        end(1);
    }
    try {
        bookshelf shelf;
    } catch (const std::exception& e) {
        try {
            tk::error_box("錯誤", std::string("無法啟動工具主函數。 ") + e.what());
        } catch (const std::exception& shown) {
            std::cerr << "pagrovo: " << e.what() << "\n" << shown.what() << std::endl;
            end(1);
        }
    }
    end(0);
}
