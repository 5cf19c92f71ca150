/*
 * Fills a bookshelf's fields from one table of picture files and, in the ordinary constructor,
 * goes on to build and run the main window. The table is used two ways: set_fields writes every
 * path into the object, while picture_path looks one up by member pointer with no object at hand,
 * so a read-ahead can name the same files. Both join onto root_dir, which must therefore be set
 * first.
 */
#include "app/bookshelf.hpp"

#include <stdexcept>

#include "platform/platform.hpp"

namespace {

// The picture-path fields and their files under assets, in the order
// construction sets them. The two icons that the main and About windows use
// are joined from two parts ("assets/<file>"), the others from three.
struct picture_field {
    std::string bookshelf::*field;
    const char* file;
    bool two_parts;
};
const picture_field kPictureFields[] = {
    {&bookshelf::quenmark_icon, "quenmark.ico", true},
    {&bookshelf::bookshelf_icon, "bookshelf.ico", true},
    {&bookshelf::open_book_picture, "open_book.png", false},
    {&bookshelf::open_book_icon, "open_book.ico", false},
    {&bookshelf::add_book_picture, "add_book.png", false},
    {&bookshelf::setting_icon, "settings_icon.png", false},
    {&bookshelf::refresh_icon, "refresh.png", false},
    {&bookshelf::search_picture, "search_icon.png", false},
    {&bookshelf::search_icon, "search_icon.ico", false},
    {&bookshelf::beach_ball_icon, "beach_ball.png", false},
    {&bookshelf::download_picture, "download.png", false},
    {&bookshelf::download_icon, "download.ico", false},
    {&bookshelf::add_book_ico, "add_book.ico", false},
    {&bookshelf::download2_picture, "download2.png", false},
    {&bookshelf::transparent_picture, "transparent.png", false},
};

std::string path_of(const picture_field& f) {
    if (f.two_parts) return platform::join(root_dir, std::string("assets/") + f.file);
    return platform::join(platform::join(root_dir, "assets"), f.file);
}

}  // namespace

// Searches by comparing member pointers, so a string field outside the table, such as
// &bookshelf::main_label, throws instead of giving an empty path.
std::string picture_path(std::string bookshelf::*field) {
    for (const picture_field& f : kPictureFields)
        if (f.field == field) return path_of(f);
    throw std::logic_error("not a picture field");
}

void bookshelf::set_fields() {
    window.assign(1, '.');  // the root window
    tk::call({"wm", "title", window, "Pagrovo>第二代"});
    tk::call({"wm", "geometry", window, "1280x800"});
    for (const picture_field& f : kPictureFields) this->*f.field = path_of(f);
    book_name_list.clear();
    book_executable_list.clear();
    main_label_background_path.reset();
    no_book_in_list = false;
}

bookshelf::bookshelf() {
    // Comes first because main() uses window and the picture paths straight away.
    set_fields();
    main();
}

bookshelf::bookshelf(no_main_t) {
    set_fields();
}
