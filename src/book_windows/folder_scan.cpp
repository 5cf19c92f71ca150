// Placeholder until this window lands.
#include "app/bookshelf.hpp"

void bookshelf::search_book(const std::string&, const std::string&, const std::optional<std::vector<std::string>>&, bool) {}
