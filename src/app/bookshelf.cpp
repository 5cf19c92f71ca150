/*
 * Sets up the application object: both constructors run set_fields, which titles and sizes the Tk
 * root window and builds the picture paths, and only the default one goes on to main(). The paths
 * are built from root_dir, so that has to be set before an object is constructed. No picture is
 * opened here.
 */
#include "app/bookshelf.hpp"

#include "platform/platform.hpp"

std::string asset_path(const std::string& file) {
    return platform::join(platform::join(root_dir, "assets"), file);
}

std::string main_icon_path() {
    return platform::join(root_dir, "assets/quenmark.ico");
}

void bookshelf::set_fields() {
    window.assign(1, '.');  // the root window
    tk::call({"wm", "title", window, "Pagrovo>第二代"});
    tk::call({"wm", "geometry", window, "1280x800"});
    quenmark_icon = main_icon_path();
    bookshelf_icon = platform::join(root_dir, "assets/bookshelf.ico");
    open_book_picture = asset_path("open_book.png");
    open_book_icon = asset_path("open_book.ico");
    add_book_picture = asset_path("add_book.png");
    setting_icon = asset_path("settings_icon.png");
    refresh_icon = asset_path("refresh.png");
    search_picture = asset_path("search_icon.png");
    search_icon = asset_path("search_icon.ico");
    beach_ball_icon = asset_path("beach_ball.png");
    download_picture = asset_path("download.png");
    download_icon = asset_path("download.ico");
    add_book_ico = asset_path("add_book.ico");
    download2_picture = asset_path("download2.png");
    transparent_picture = asset_path("transparent.png");
    // The book lists start empty and the background unset; load_config replaces all three with
    // what config.ini holds.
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
