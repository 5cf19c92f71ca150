// What differs between Windows, the target, and POSIX, where the program is
// built and tested. posix/ and windows/ implement it under the same file
// names; the files beside this header are shared, and the pure helpers at the
// end take the separator rule as a parameter.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's text is UTF-8 throughout; these are the one way between it
// and the system's paths (wide on Windows, bytes as they are on POSIX).
std::filesystem::path to_path(std::string_view utf8);
std::string to_utf8(const std::filesystem::path& path);

// The separator that joins paths on this system ('\\' on Windows, '/' here).
char separator();
// Whether c separates path components on this system ("\\" and "/" on
// Windows, only "/" on POSIX, where "\\" is an ordinary file-name character).
bool is_separator(char c);
// Whether "\\" separates too, as on Windows: the windows flag of the pure
// rules that are tested for both systems.
inline bool windows_separators() {
    return is_separator('\\');
}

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
// The text in the ANSI code page, or as UTF-8 behind a byte-order mark when
// the code page cannot hold it.
std::string to_ansi_or_marked_utf8(const std::string& utf8);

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

// Copies the content and the permission bits (read, write and execute of
// owner, group and others, never set-id bits; on Windows the read-only
// attribute) of from onto to, replacing what is there; timestamps do not
// travel. When to is an existing folder the file goes into it under its own
// name. Only regular files are copied; a copy of a file onto itself fails
// before anything is written. Throws std::runtime_error with a text naming
// the file and the system's description.
void copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the folder with its missing parents; an existing folder is no
// error. Throws std::runtime_error naming the folder, with the system's
// description.
void make_folders(const std::string& path);

// Loads the library module (a file name or path) for the rest of the run and
// runs its module set-up, if it has one. False when it cannot be loaded.
bool load_module(const std::string& name);
// The folder, with a separator at its end, of the library or program that
// holds the given address; empty when the system cannot tell.
std::string library_folder(const void* address);
// Loads a module of the program's own (a file name, looked for in the folder
// of the program) for the rest of the run, without running any set-up of its
// own, and gives the address of the named symbol in it; nullptr, with the
// system's text in error, when either cannot be found.
void* module_symbol(const std::string& module, const std::string& symbol, std::string& error);
// The file name ending of library modules ("so", "dll").
std::string module_suffix();

// Reads the system's font configuration, which the toolkit would otherwise
// read when it draws its first text. Safe on any thread; nothing to do on
// Windows.
void read_font_configuration();

// Keeps the C library from giving every short-lived thread a memory arena of
// its own that it never gives back. Call before threads start.
void limit_malloc_arenas();

// Keeps the image library from loading its optional modules when it starts
// (they are loaded on first need) by pointing it at a prefix without them.
// Only this process sees that: the programs it starts get the environment as
// it was. Call it first in main, before any thread exists; nothing changes
// the environment afterwards. Nothing to do on Windows, whose library carries
// its loaders inside itself.
void hold_back_library_modules();
// The environment of a program that this one starts ("NAME=value"; POSIX).
std::vector<std::string> started_environment();
std::optional<std::string> get_env(const std::string& name);

// How many CPUs this process may run on, at least 1.
int usable_cpus();

// Whether Tk takes window icons straight from ICO files (wm iconbitmap);
// elsewhere the icon must be decoded and handed over as a photo.
bool tk_reads_ico_icons();

// The folder of Tcl's script library where the program carries it beside
// itself (Windows); none where Tcl finds the system's own.
std::optional<std::string> tcl_library();

// Pure helpers, tested on Linux for both conventions.
namespace rules {

// The Windows convention for writing one command-line argument.
std::string quote_windows_arg(std::string_view arg);

// A file name split at its last dot. A name without a dot, or whose only dots
// lead it, is all base name with an empty extension (".profile" has none;
// "archive.tar.gz" has ".gz").
struct name_parts {
    std::string base;
    std::string extension;  // with its dot
};
name_parts split_name(std::string_view file_name);

// The text after the last separator ("/" always, "\\" too when windows).
std::string base_name(std::string_view path, bool windows);

}  // namespace rules

}  // namespace platform
