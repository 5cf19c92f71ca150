// Placeholder until this window lands.
#include "app/bookshelf.hpp"

void bookshelf::create_config() {}
config_contents bookshelf::read_config_file() { return {}; }
void bookshelf::load_config() {}
void bookshelf::refresh_config() {}
void bookshelf::clean_config(const std::string&) {}
