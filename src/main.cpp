// Start-up: the order of steps and the exit codes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/bookshelf.hpp"
#include "app/picture_io.hpp"
#include "embedded/assets.hpp"
#include "platform/platform.hpp"

namespace {

[[noreturn]] void end(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Workers still scanning or copying stop with the process; nothing waits.
    std::_Exit(code);
}

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "pagrovo: " << what << std::endl;
    end(1);
}

// Something named "assets", a file or a dangling link included.
bool assets_exist() {
    std::error_code ec;
    return std::filesystem::symlink_status("assets", ec).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace

int program_main(int, char** argv) {
    try {
        embedded::auto_convert();
        root_dir = platform::to_utf8(std::filesystem::current_path());
        config = platform::join(root_dir, "config.ini");
        if (!assets_exist()) embedded::auto_extract();
        picture_io::ready();
        tk::init(argv[0]);
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("unknown failure");
    }
    std::string failure;
    try {
        bookshelf shelf;
        // The main window has been closed.
        end(0);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    try {
        tk::error_box("錯誤", "無法啟動工具主函數。 " + failure);
    } catch (const std::exception& shown) {
        fail(failure + "\n" + shown.what());
    }
    end(0);
}
