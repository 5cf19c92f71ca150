// Marks of the start-up timeline: written to standard error by the build that
// the start-up benchmark runs, nothing at all otherwise.
#pragma once

#include <string_view>

namespace timeline {

// Switches the marks on; only the benchmark's build of the program does.
void enable();
// One line "@timeline <steady clock in ns> <what>" when switched on.
void mark(std::string_view what);

}  // namespace timeline
