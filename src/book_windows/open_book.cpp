// Placeholder until this window lands.
#include "app/bookshelf.hpp"

void bookshelf::open_book_window() {}
void bookshelf::open_book(const std::string&, const std::optional<std::string>&,
                          const std::vector<std::string>&, const std::vector<std::string>&) {}
