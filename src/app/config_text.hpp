// The text of config.ini: reading its lines, the book line an append adds and
// the rewrite of a delete. Pure functions; the file itself is read and
// replaced by read_text_file and write_text_file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/config_contents.hpp"

namespace config_text {

// One line as a text-mode read gives it: the text and whether a line end
// (LF, CR LF or a lone CR) followed it. The text points into the input.
struct line {
    std::string_view text;
    bool has_end = false;
};
std::vector<line> split_lines(std::string_view text);

// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF). Gives the 1-based line of the first bad byte in bad_line.
bool valid_utf8(std::string_view text, size_t* bad_line = nullptr);

// Every line end (LF, CR LF, lone CR) written as CR LF.
std::string to_crlf(std::string_view text);

// White space removed from both ends, the Unicode white-space characters
// included (U+3000 and the like).
std::string trim(std::string_view text);

// Every character of chars removed from text.
std::string remove_chars(std::string_view text, std::string_view chars);

// The book names, paths and background of the file's text. Throws
// std::runtime_error naming the line when a book or background line does not
// hold exactly one ">", or a book value exactly one "~".
config_contents parse(std::string_view text);

// The line an append adds: Add>{name}~{path}.
std::string book_line(const std::string& name, const std::string& path);
// The text after appending a book: the old text, one line break, the line.
std::string append_book(std::string_view old_text, const std::string& name,
                        const std::string& path);
// Whether a name or path can be stored: no ">", "~", CR or LF.
bool storable(std::string_view text);

// The delete's rewrite: the text without every book line that names the
// book, and each removed line as read, its line break ("\n") included.
// Throws std::runtime_error naming the line when a book line does not hold
// exactly one ">"; nothing is written then.
struct deletion {
    std::string text;
    std::vector<std::string> removed;
};
deletion delete_book(std::string_view old_text, const std::string& name, const std::string& path);

// Whether anything (a file, a folder) is named path.
bool exists(const std::string& path);
bool is_folder(const std::string& path);
// The whole file as bytes, strictly UTF-8. Throws std::runtime_error when it
// cannot be read (missing, a folder) or is not valid UTF-8.
std::string read_text_file(const std::string& path);
// Replaces the file with text, CR LF line ends, through a new file beside it,
// so a failure part-way keeps the old content.
void write_text_file(const std::string& path, std::string_view text);

}  // namespace config_text
