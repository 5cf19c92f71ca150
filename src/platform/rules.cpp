/*
 * Computes on strings alone, without asking the system, so Windows quoting and path rules can be
 * applied on either platform.
 */
#include "platform/platform.hpp"

namespace platform {

namespace rules {

std::string quote_windows_arg(std::string_view arg) {
    bool needs = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    if (needs) out += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Doubled backslashes stay literal and the odd one escapes the quote: one backslash
            // before a quote becomes three.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled; elsewhere they stand.
    out.append(needs ? backslashes * 2 : backslashes, '\\');
    if (needs) out += '"';
    return out;
}

name_parts split_name(std::string_view file_name) {
    size_t dot = file_name.rfind('.');
    size_t first = file_name.find_first_not_of('.');
    // Leading dots belong to the stem: ".profile" has its dot at 0, before the first other
    // character at 1, and stays whole, while "a.tar.gz" splits into "a.tar" and ".gz".
    if (dot == std::string_view::npos || first == std::string_view::npos || dot < first)
        return {std::string(file_name), ""};
    return {std::string(file_name.substr(0, dot)), std::string(file_name.substr(dot))};
}

std::string base_name(std::string_view path, bool windows) {
    size_t pos = windows ? path.find_last_of("/\\") : path.find_last_of('/');
    // A path ending in a separator gives an empty name.
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace rules
}  // namespace platform
