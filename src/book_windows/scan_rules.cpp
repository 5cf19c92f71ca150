/*
 * Decides which files of a folder scan count as hits and builds the text row for a hit. hit_row
 * puts display_name's result before ">" and row_path's after it. Nothing here touches the disk or
 * keeps state, and the windows flag, not the running system, picks the separator rules.
 */
#include "book_windows/scan_rules.hpp"

#include <algorithm>

namespace scan_rules {

bool is_hit(std::string_view file_name, const std::vector<std::string>& filter_list,
            bool must_be_executable) {
    if (filter_list.empty()) return false;
    auto parts = split_name(file_name);
    // The comparison is exact, so "Setup.EXE" is no hit here.
    if (must_be_executable && parts.extension != ".exe") return false;
    return std::find(filter_list.begin(), filter_list.end(), parts.base) != filter_list.end();
}

namespace {

bool is_sep(char c, bool windows) {
    return c == '/' || (windows && c == '\\');
}

// The length of a leading drive ("C:") or share ("//server/share").
size_t root_prefix(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return 2;
    // "//server/share/Books" gives 14, which leaves "/Books" to display_name.
    if (path.size() >= 2 && is_sep(path[0], true) && is_sep(path[1], true)) {
        size_t i = 2;
        while (i < path.size() && !is_sep(path[i], true)) ++i;  // server
        if (i < path.size()) ++i;
        while (i < path.size() && !is_sep(path[i], true)) ++i;  // share
        return i;
    }
    return 0;
}

}  // namespace

std::string display_name(std::string_view folder, std::string_view file_name, bool windows) {
    std::string_view rest = windows ? folder.substr(root_prefix(folder)) : folder;
    // "C:\Books\Tale" leaves "\Books\Tale" after the drive; last stops at 7 and the name is
    // "Tale". "C:\" leaves only the separator, so the name is empty.
    size_t last = rest.size();
    while (last > 0 && !is_sep(rest[last - 1], windows)) --last;
    std::string_view name = rest.substr(last);
    if (name.empty()) return split_name(file_name).base;
    return std::string(name);
}

std::string row_path(std::string_view path, bool windows) {
    std::string out(path);
    if (windows) std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string hit_row(std::string_view folder, std::string_view file_name, std::string_view path,
                    bool windows) {
    return display_name(folder, file_name, windows) + ">" + row_path(path, windows);
}

}  // namespace scan_rules
