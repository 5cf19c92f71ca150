// Placeholder until this window lands.
#include "app/bookshelf.hpp"

void bookshelf::settings_window() {}
void bookshelf::about_window() {}
