// Placeholder until this window lands.
#include "app/bookshelf.hpp"

bool bookshelf::add_book_to_config(const std::string&, const std::string&, const std::string&, bool, bool) { return false; }
void bookshelf::delete_book(const std::string&, const std::string&) {}
