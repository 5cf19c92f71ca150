// Placeholder until this window lands.
#include "app/bookshelf.hpp"

void bookshelf::edit_book() {}
