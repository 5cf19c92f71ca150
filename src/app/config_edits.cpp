// Appending a book line to config.ini and deleting every line of a book.
#include <exception>
#include <iostream>
#include <stdexcept>

#include "app/bookshelf.hpp"
#include "app/config_text.hpp"

namespace {

// Without a console (Windows) only the box reaches the user; standard error
// gets it too.
void tell_failure(const char* operation, const std::string& box_text, const std::exception& e) {
    std::cerr << operation << ": " << e.what() << std::endl;
    tk::error_box("錯誤", box_text + e.what());
}

}  // namespace

bool bookshelf::add_book_to_config(const std::string& window, const std::string& book_name,
                                   const std::string& book_path, bool normal_name,
                                   bool no_message) {
    std::string name = book_name, path = book_path;
    // The window may be closed while a box is open: then there is nothing to focus.
    const tk::Alive open = tk::watch(window);
    if (!normal_name) {
        name = tk::call({book_name, "get", "1.0", "end-1c"});
        path = tk::call({book_path, "get", "1.0", "end-1c"});
    }
    // A path pasted between double quotes, as a path with blanks often is,
    // reads back without them; no Windows file name holds one.
    path = config_text::remove_chars(path, "\"");
    if (name.empty() || path.empty()) {
        tk::message_box(tk::Icon::warning, "警告", "電子書名稱和路徑不能留空!");
        if (open) tk::force_focus(window);
        return false;
    }
    // Such a line could not be read back (every later load would fail), or
    // would read back as another book.
    if (!config_text::storable_name(name) || !config_text::storable_path(path)) {
        tk::message_box(tk::Icon::warning, "警告",
                        "電子書名稱和路徑不能包含 >、~、{、}、\" 或換行!");
        if (open) tk::force_focus(window);
        return false;
    }
    try {
        // Text that is not UTF-8 (a NUL from Tcl, say) would make the file unreadable.
        if (!config_text::valid_utf8(name) || !config_text::valid_utf8(path))
            throw std::runtime_error("電子書名稱或路徑不是有效的 UTF-8 文字");
        if (!config_text::exists(config)) create_config();
        std::string old_text = config_text::read_text_file(config);
        config_text::write_text_file(config, config_text::append_book(old_text, name, path));
    } catch (const std::exception& e) {
        // The quick search tells each row that failed itself.
        if (no_message) throw;
        tell_failure("add_book_to_config", "新增電子書失敗! ", e);
        if (open) tk::force_focus(window);
        return false;
    }
    note("[info]新增 " + name + " 到配置檔案");
    if (!no_message) {
        tk::message_box(tk::Icon::info, "資訊", "電子書名稱 " + name + " 已新增到設定檔!");
        if (open) tk::force_focus(window);
        refresh_config();
    }
    return true;
}

bool bookshelf::delete_book(const std::string& book_name, const std::string& book_path) {
    config_text::deletion result;
    try {
        // A missing file is not created: the read fails instead.
        result =
            config_text::delete_book(config_text::read_text_file(config), book_name, book_path);
        config_text::write_text_file(config, result.text);
    } catch (const std::exception& e) {
        tell_failure("delete_book", "刪除電子書失敗! ", e);
        return false;
    }
    // Each removed line as it was read, its own line break included, so a
    // note is followed by an empty line unless the line had no break.
    for (const auto& line : result.removed) note("[info]刪除: " + line);
    return true;
}
