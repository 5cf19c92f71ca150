// Progress notes on standard output.
#pragma once

#include <string>

// One line on standard output, whole even when workers print at once.
void note(const std::string& line);
