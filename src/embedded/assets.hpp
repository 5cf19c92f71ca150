// The pictures of the interface, carried inside the program as text.
#pragma once

#include <string_view>

namespace embedded {

// The asset block: one row per picture, each followed by a line break.
extern const std::string_view data;

// Writes the text form of the folder "assets" to build/data.txt.
void auto_convert();
// Creates "assets", makes it the current directory and writes every picture.
void auto_extract();

}  // namespace embedded
