// Placeholder until this window lands.
#include "app/bookshelf.hpp"

void bookshelf::cache_book() {}
void bookshelf::do_cache(const std::string&, const std::string&, const std::string&) {}
