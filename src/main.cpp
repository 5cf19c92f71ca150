// Start-up: the order of steps and the exit codes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/bookshelf.hpp"
#include "app/config_text.hpp"
#include "app/timeline.hpp"
#include "embedded/assets.hpp"
#include "pictures/pictures.hpp"
#include "platform/entry.hpp"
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

// The background that config.ini names, if it can be read already. The file
// is read again, and every failure reported, at its own step. Through config:
// the extraction may have left the current folder in assets.
std::optional<std::string> configured_background() {
    try {
        return config_text::parse(config_text::read_text_file(config)).background;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Work that only makes the start faster: it changes no file and shows nothing,
// and each picture it reads is taken, or read again with the same failure, at
// the step that needs it. With a background configured, the image library
// loads, the font configuration is read (the first label would read it) and
// the pictures are read on worker threads while the toolkit starts and the
// main window is built. Without one, the toolkit starts while the process has
// one thread (with more, every character that its input method reads from the
// locale's compose file takes a lock, a fifth of its start), and the build
// reads its pictures ahead itself. Call it after the extraction, which may
// change the folder that a relative background path is taken in, and before
// the toolkit starts.
void start_early_work() {
    // While the process has one thread: no thread changes the environment
    // later, and the toolkit reads it.
    platform::hold_back_library_modules();
    // Pictures are read on worker threads, which would each keep a memory
    // arena of their own.
    platform::limit_malloc_arenas();
    const auto background = configured_background();
    if (!background) return;
    // The workers before the library: a thread made while a library loads
    // waits for it.
    pictures::make_workers();
    std::thread(platform::read_font_configuration).detach();
    pictures::preload_library();
    read_ahead_main_window(background);
}

}  // namespace

int program_main(int, char** argv) {
#ifdef PAGROVO_TIMELINE
    timeline::enable();
#endif
    timeline::mark("main entered");
    try {
        embedded::auto_convert();
        root_dir = platform::to_utf8(std::filesystem::current_path());
        config = platform::join(root_dir, "config.ini");
        if (!assets_exist()) embedded::auto_extract();
        timeline::mark("assets ready");
        start_early_work();
        tk::init(argv[0]);
        timeline::mark("Tk ready");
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
