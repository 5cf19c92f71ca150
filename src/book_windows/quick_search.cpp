// Placeholder until this window lands.
#include "app/bookshelf.hpp"

void bookshelf::lightweight_search_window() {}
