/*
 * Reads, takes apart, edits and writes the text of config.ini. read_text_file hands over text
 * already checked as UTF-8, parse turns it into lists, and append_book and delete_book build a new
 * text from the old one without touching the file, so a caller reads, edits and then writes.
 * write_text_file gives every line break the same form. Split lines are views into the caller's
 * text, which must outlive them.
 */
#include "app/config_text.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

#include "platform/platform.hpp"

namespace config_text {
namespace {

namespace fs = std::filesystem;

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

size_t count(std::string_view s, char c) {
    size_t n = 0;
    for (char x : s) n += x == c;
    return n;
}

// A long line is cut in error texts so that a box stays readable.
std::string shown(std::string_view line) {
    const size_t limit = 120;
    if (line.size() <= limit) return std::string(line);
    // The limit is in bytes, so the cut moves back to the start of a character. With one in bytes
    // 119 to 121, the first 119 bytes are kept.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return std::string(line.substr(0, cut)) + "…";
}

// Line numbers count from 1. It never returns, so code after a failed count can rely on exactly
// one separator.
[[noreturn]] void bad_line(size_t number, std::string_view rule, std::string_view line) {
    throw std::runtime_error("設定檔第 " + std::to_string(number) + " 行無法解析 (" +
                             std::string(rule) + "): " + shown(line));
}

const char* kOneArrow = "需要剛好一個 \">\"";
const char* kOneTilde = "電子書名稱和路徑之間需要剛好一個 \"~\"";

// The code point that starts at s[i] (text already known to be UTF-8).
char32_t decode_at(std::string_view s, size_t i, size_t* len) {
    unsigned char c = s[i];
    // The lead byte gives the length. E3 80 80 has three bytes and builds up as 0x3, 0xC0, 0x3000,
    // the ideographic space. A sequence that would run past the end is taken as one byte.
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    *len = n;
    return cp;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// "\n", "\r" and "\r\n" each end one line. "a\r\n\nb" gives "a", "" and "b", where only "b" has no
// end. A break at the very end adds no empty line, and empty text gives no lines.
std::vector<line> split_lines(std::string_view text) {
    std::vector<line> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        out.push_back({text.substr(start, i - start), true});
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) out.push_back({text.substr(start), false});
    return out;
}

bool valid_utf8(std::string_view s, size_t* bad_line) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int n = 0;
        char32_t min = 0, cp = 0;
        // C0, C1 and bytes above F4 match no branch; n stays 0 and the text is refused.
        if (c >= 0xC2 && c <= 0xDF)
            n = 2, min = 0x80, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 3, min = 0x800, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 4, min = 0x10000, cp = c & 0x07;
        bool ok = n > 0 && i + n <= s.size();
        for (int k = 1; ok && k < n; ++k) {
            unsigned char d = s[i + k];
            ok = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates and
        // values above 10FFFF are refused too.
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
            if (bad_line)
                *bad_line = split_lines(s.substr(0, i)).size() + 1 -
                            (i > 0 && s[i - 1] != '\n' && s[i - 1] != '\r');
            return false;
        }
        i += n;
    }
    return true;
}

std::string to_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n') ++q;
        out.append(p, q);
        if (q == end) break;
        out += "\r\n";
        // A "\r\n" pair is stepped over as a whole, so text already in this form comes back
        // unchanged.
        p = q + (*q == '\r' && q + 1 < end && q[1] == '\n' ? 2 : 1);
    }
    return out;
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size(), len = 0;
    while (b < e && is_space(decode_at(s, b, &len))) b += len;
    while (e > b) {
        size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        // The character found going backwards must end exactly at e; otherwise trimming stops
        // there.
        if (!is_space(decode_at(s, start, &len)) || start + len != e) break;
        e = start;
    }
    return std::string(s.substr(b, e - b));
}

// Works byte by byte, so chars must be ASCII: a byte of a longer character would be removed from
// other characters as well.
std::string remove_chars(std::string_view text, std::string_view chars) {
    bool drop[256] = {};
    for (char c : chars) drop[static_cast<unsigned char>(c)] = true;
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!drop[static_cast<unsigned char>(c)]) out += c;
    return out;
}

config_contents parse(std::string_view text) {
    struct raw {
        std::string_view value;
        size_t number;
        std::string_view line;
    };
    std::vector<raw> values;
    config_contents out;
    auto lines = split_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view l = lines[i].text;
        // Lines are tested untrimmed, so an "Add" after a space is passed over here, although
        // delete_book would find it.
        if (starts_with(l, "#")) continue;
        bool book = starts_with(l, "Add");
        if (!book && !starts_with(l, "SetBackground")) continue;
        if (count(l, '>') != 1) bad_line(i + 1, kOneArrow, l);
        std::string_view value = l.substr(l.find('>') + 1);
        // Books wait for the second loop, while a later SetBackground line simply replaces an
        // earlier one.
        if (book)
            values.push_back({value, i + 1, l});
        else
            out.background = remove_chars(value, "{}\"");
    }
    // Values are taken apart only once every line has passed the ">" rule.
    for (const auto& v : values) {
        if (count(v.value, '~') != 1) bad_line(v.number, kOneTilde, v.line);
        size_t tilde = v.value.find('~');
        // Quotes stay in a name but are dropped from a path: Add>{A}~{"C:/a"} gives A and C:/a.
        out.names.push_back(remove_chars(v.value.substr(0, tilde), "{}"));
        out.paths.push_back(remove_chars(v.value.substr(tilde + 1), "{}\""));
    }
    return out;
}

std::string book_line(const std::string& name, const std::string& path) {
    return "Add>{" + name + "}~{" + path + "}";
}

std::string append_book(std::string_view old_text, const std::string& name,
                        const std::string& path) {
    std::string out(old_text);
    // The break goes in front, so the old text need not end with one. If it does, an empty line
    // results, which parse skips.
    out += '\n';
    out += book_line(name, path);
    return out;
}

// These characters would split the line or upset the single ">" and "~" that parse asks for.
bool storable(std::string_view text) {
    return text.find_first_of(">~\r\n") == text.npos;
}

// The first pass collects the trimmed text of matching lines, the second drops every line with
// that text, so duplicates and indented copies go together. A line that fails the ">" rule throws
// before any new text is built.
deletion delete_book(std::string_view old_text, const std::string& name, const std::string& path) {
    auto lines = split_lines(old_text);
    std::unordered_set<std::string> delete_line_list;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (starts_with(lines[i].text, "#")) continue;
        std::string t = trim(lines[i].text);
        if (!starts_with(t, "Add")) continue;
        if (count(t, '>') != 1) bad_line(i + 1, kOneArrow, t);
        std::string_view value = std::string_view(t).substr(t.find('>') + 1);
        // Unlike parse, a line with a wrong number of "~" is kept and not reported.
        if (count(value, '~') != 1) continue;
        size_t tilde = value.find('~');
        if (remove_chars(value.substr(0, tilde), "{}") == name &&
            remove_chars(value.substr(tilde + 1), "{}\"") == path)
            delete_line_list.insert(t);
    }
    deletion out;
    out.text.reserve(old_text.size() + lines.size());
    for (const auto& l : lines) {
        if (!delete_line_list.empty() && delete_line_list.count(trim(l.text))) {
            out.removed.push_back(std::string(l.text) + (l.has_end ? "\n" : ""));
            continue;
        }
        out.text += l.text;
        // A last line without a break stays without one.
        if (l.has_end) out.text += "\r\n";
    }
    return out;
}

bool exists(const std::string& path) {
    // With an error code the call does not throw; a path that cannot be examined counts as not
    // existing.
    std::error_code ec;
    return fs::exists(platform::to_path(path), ec);
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(platform::to_path(path), ec);
}

std::string read_text_file(const std::string& path) {
    fs::path p = platform::to_path(path);
    if (is_folder(path)) throw std::runtime_error("設定檔 " + path + " 是資料夾, 不是檔案");
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("無法開啟設定檔 " + path + ": " + std::strerror(errno));
    std::string bytes;
    // The stream was opened at its end, so the position is the size. It can be -1 for something
    // that cannot seek, and the block is then skipped.
    std::streamoff size = in.tellg();
    if (size > 0) {
        bytes.resize(size_t(size));
        in.seekg(0);
        in.read(bytes.data(), size);
        // Cuts off the unfilled rest if the file became shorter after its size was taken.
        bytes.resize(size_t(in.gcount()));
    }
    // Whatever follows (the file grew meanwhile, or has no size) is read on.
    in.clear();
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("無法讀取設定檔 " + path);
    size_t bad = 0;
    if (!valid_utf8(bytes, &bad))
        throw std::runtime_error("設定檔第 " + std::to_string(bad) + " 行不是有效的 UTF-8 文字");
    return bytes;
}

void write_text_file(const std::string& path, std::string_view text) {
    try {
        platform::replace_file(path, to_crlf(text));
    } catch (const std::exception& e) {
        // Failures of any standard exception type leave as a runtime_error that names the file.
        throw std::runtime_error("無法寫入設定檔 " + path + ": " + e.what());
    }
}

}  // namespace config_text
