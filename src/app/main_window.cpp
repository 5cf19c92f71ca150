// Placeholder until this window lands.
#include "app/bookshelf.hpp"

void bookshelf::main() {
    build_main_window();
    tk::main_loop();
}
void bookshelf::build_main_window() {}
