// The Windows command-line quoting must round-trip through the parser that
// the C runtime applies to a command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.hpp"

namespace {

// The C runtime's rule for the first argument that follows a program name.
std::string parse_first(const std::string& cmd) {
    std::string out;
    bool quoted = false;
    size_t i = 0;
    while (i < cmd.size()) {
        char c = cmd[i];
        if (!quoted && (c == ' ' || c == '\t')) break;
        if (c == '\\') {
            size_t n = 0;
            while (i < cmd.size() && cmd[i] == '\\') ++n, ++i;
            if (i < cmd.size() && cmd[i] == '"') {
                out.append(n / 2, '\\');
                if (n % 2) {
                    out += '"';
                    ++i;
                }
            } else {
                out.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string arg(reinterpret_cast<const char*>(data), size);
    if (arg.find('\0') != std::string::npos) return 0;
    std::string quoted = platform::rules::quote_windows_arg(arg);
    if (parse_first(quoted + " tail") != arg) std::abort();
    return 0;
}
