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
#include "pictures/library.hpp"
#include "pictures/read_ahead.hpp"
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

// The background that config.ini names, if it can be read already: its
// picture is then read while the toolkit starts. The file is read again, and
// every failure reported, at its own step.
std::optional<std::string> configured_background() {
    try {
        return config_text::parse(config_text::read_text_file("config.ini")).background;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int program_main(int, char** argv) {
    // First, while the process has one thread: no thread changes the
    // environment later, and the toolkit reads it.
    platform::hold_back_library_modules();
#ifdef PAGROVO_TIMELINE
    timeline::enable();
#endif
    timeline::mark("main entered");
    // Pictures are read on worker threads, which would each keep a memory
    // arena of their own.
    platform::limit_malloc_arenas();
    try {
        // Reading ahead changes no file and shows nothing: the steps below
        // keep their order, while the image library (when a background needs
        // it) and the main window's pictures are read on worker threads.
        const auto background = configured_background();
        if (background) {
            // Long work, so its threads start at once: the workers before the
            // library, since a thread made while a library loads waits for it,
            // and the font configuration, which the first label would read.
            picture_prefetch::make_workers();
            std::thread(platform::read_font_configuration).detach();
            picture_library::preload();
        }
        embedded::auto_convert();
        root_dir = platform::to_utf8(std::filesystem::current_path());
        config = platform::join(root_dir, "config.ini");
        if (!assets_exist()) embedded::auto_extract();
        timeline::mark("assets ready");
        // After the extraction, which may change the current folder that a
        // relative background path is taken in.
        if (background) read_ahead_main_window(background);
        tk::init(argv[0]);
        timeline::mark("Tk ready");
        // Without a background, the toolkit starts while the process has one
        // thread: with more, every character that its input method reads from
        // the locale's compose file takes a lock, a fifth of its start.
        if (!background) read_ahead_main_window(std::nullopt);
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
