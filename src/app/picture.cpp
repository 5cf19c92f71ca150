// Placeholder until this window lands.
#include "app/bookshelf.hpp"

tk::Photo bookshelf::resize_picture(const std::string&, int, int, resample) { return {}; }
void bookshelf::resize_wallpaper() {}
