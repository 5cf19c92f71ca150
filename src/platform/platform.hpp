// What differs between Windows, the target, and POSIX, where the program is
// built and tested. posix.cpp and windows.cpp implement it; the pure helpers
// at the end are shared and take the separator rule as a parameter.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The separator that joins paths on this system ('\\' on Windows, '/' here).
char separator();
// Whether c separates path components on this system ("\\" and "/" on
// Windows, only "/" on POSIX, where "\\" is an ordinary file-name character).
bool is_separator(char c);

// a and b with one separator between them, unless a already ends with one.
std::string join(const std::string& a, const std::string& b);

// Starts the executable as a separate process: no shell, the path as the one
// argument, the program's environment and current directory, not awaited.
// Throws std::runtime_error with the system's description on failure.
void start_process(const std::string& path);

// Opens the address in the default web browser; the result is ignored.
void open_browser(const std::string& url);

// Switches the title bar of the Tk window with the given X/HWND id to dark
// mode. Throws with the failure's text where the system offers no such thing.
void set_dark_title_bar(unsigned long long window_id);

// Text in the system's ANSI code page (UTF-8 on POSIX). Throws when the text
// holds a character the code page cannot hold.
std::string to_ansi(const std::string& utf8);

// The path of an existing file that names the same file as path on a
// case-insensitive file system: path itself when it exists, otherwise the
// entry of its folder whose last component matches without regard to case.
// Gives path unchanged when there is no such entry.
std::string resolve_case(const std::string& path);

// Gives path the content bytes. The file itself must be writable (else
// nothing changes). A new file beside it, written, flushed and renamed over
// it, keeps the old content through any failure; where no such file can be
// made (a folder closed to the user) or it could not keep the file's owner,
// the file is rewritten in place, its old content put back when a write
// fails. Either way the file keeps its mode, and a symbolic link stays a link
// whose target, made when missing, takes the bytes. Throws
// std::runtime_error with the system's description.
void replace_file(const std::string& path, std::string_view bytes);

// The file a path names in the end: symbolic links followed one by one, also
// when the last of them leads to nothing yet. path itself when it is no link.
std::string final_target(const std::string& path);

// Pure helpers, tested on Linux for both conventions.
namespace rules {

// The Windows convention for writing one command-line argument.
std::string quote_windows_arg(std::string_view arg);

// The text after the last separator ("/" always, "\\" too when windows).
std::string base_name(std::string_view path, bool windows);

}  // namespace rules

}  // namespace platform
