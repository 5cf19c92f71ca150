// The system's entry on POSIX: the arguments are already bytes as they are.
#include "platform/entry.hpp"

int main(int argc, char** argv) {
    return program_main(argc, argv);
}
