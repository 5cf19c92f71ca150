/*
 * Prints a line, its line break and a flush under one lock shared by all callers.
 */
#include "platform/note.hpp"

#include <cstdio>
#include <mutex>

void note(const std::string& line) {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
