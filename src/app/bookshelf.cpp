#include "app/bookshelf.hpp"

#include "platform/platform.hpp"

namespace {
std::string asset(const std::string& file) {
    return platform::join(platform::join(root_dir, "assets"), file);
}
}  // namespace

void bookshelf::set_fields() {
    window.assign(1, '.');  // the root window
    tk::call({"wm", "title", window, "Pagrovo>第二代"});
    tk::call({"wm", "geometry", window, "1280x800"});
    quenmark_icon = platform::join(root_dir, "assets/quenmark.ico");
    bookshelf_icon = platform::join(root_dir, "assets/bookshelf.ico");
    open_book_picture = asset("open_book.png");
    open_book_icon = asset("open_book.ico");
    add_book_picture = asset("add_book.png");
    setting_icon = asset("settings_icon.png");
    refresh_icon = asset("refresh.png");
    search_picture = asset("search_icon.png");
    search_icon = asset("search_icon.ico");
    beach_ball_icon = asset("beach_ball.png");
    download_picture = asset("download.png");
    download_icon = asset("download.ico");
    add_book_ico = asset("add_book.ico");
    download2_picture = asset("download2.png");
    transparent_picture = asset("transparent.png");
    book_name_list.clear();
    book_executable_list.clear();
    main_label_background_path.reset();
    no_book_in_list = false;
}

bookshelf::bookshelf() {
    set_fields();
    main();
}

bookshelf::bookshelf(no_main_t) {
    set_fields();
}
