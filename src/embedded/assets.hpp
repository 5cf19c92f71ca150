// The pictures of the interface, carried inside the program as text.
#pragma once

#include <string_view>

namespace embedded {

// The asset block: one row per picture, each followed by a line break.
// Generated at build time from src/embedded/pictures.
extern const std::string_view data;

// Writes the text form of the folder "assets" to build/data.txt.
void auto_convert();
// Creates "assets", makes it the current directory and writes every picture.
void auto_extract();

// What auto_extract does, for any block: one file and one note per row, a
// note for every line that is no row. Throws on the first failure.
void extract(std::string_view block);

}  // namespace embedded
