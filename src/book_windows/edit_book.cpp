// The add/remove window: type a book in, see the book rows, delete a row.
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "app/config_text.hpp"
#include "app/style.hpp"

namespace {

const std::string kNoBook = "無可用電子書";

std::string warning_text() {
    const std::string indent(8, ' ');
    return "\n" + indent + "電子書路徑不能出現特殊字符\n" + indent +
           "(如 \"'\", '\"', \"\\\", \"*\", \"%\", \"~\")\n" + indent +
           "如果路徑包含特殊字符可能\n" + indent + "在啟動電子書時失敗\n" + indent;
}

// The row of a stored book as the list will read it back: braces never
// survive the reader, nor do double quotes in a path.
std::string stored_row(const std::string& name, const std::string& path) {
    auto back = config_text::parse(config_text::book_line(name, path));
    return back.names.at(0) + ">" + back.paths.at(0);
}

std::string typed_text(const std::string& text_widget) {
    return tk::call({text_widget, "get", "1.0", "end-1c"});
}

}  // namespace

void bookshelf::edit_book() {
    const std::string top =
        secondary_window(window, "edit_book", "新增電子書", "700x500", bookshelf_icon);

    const std::string exists_books = tk::new_var(top, "exists_books");
    tk::set_list(exists_books, {});

    const std::string list_name = tk::child(top, "list_name");
    tk::call(
        {"message", list_name, "-text", "可用電子書列表:", "-width", "100", "-font", style::font});
    tk::call({"pack", list_name, "-side", "top", "-anchor", "nw", "-padx", "10", "-pady", "10"});
    const std::string listbox = tk::child(top, "listbox");
    tk::call({"listbox", listbox, "-font", style::font, "-height", "27", "-width", "50",
              "-listvariable", exists_books});
    tk::call({"pack", listbox, "-side", "left", "-anchor", "w", "-padx", "10", "-pady", "10"});

    // The placeholder row stands for no book and stays on top for good.
    const bool placeholder = book_name_list.empty();
    if (placeholder) {
        no_book_in_list = true;
        tk::set_list(exists_books, {kNoBook});
    } else {
        std::vector<std::string> rows;
        for (size_t i = 0; i < book_name_list.size() && i < book_executable_list.size(); ++i)
            rows.push_back(book_name_list[i] + ">" + book_executable_list[i]);
        tk::set_list(exists_books, rows);
    }

    // A caption above a text box of five lines; gives the text box.
    auto captioned_text = [&top](const std::string& caption, const std::string& stem) {
        const std::string message = tk::child(top, "message");
        tk::call({"message", message, "-text", caption, "-width", "100", "-font", style::font});
        tk::call({"pack", message, "-side", "top"});
        const std::string text = tk::child(top, stem);
        tk::call({"text", text, "-height", "5", "-width", "40"});
        tk::call({"pack", text});
        return text;
    };
    const std::string name = captioned_text("電子書名稱", "name");
    const std::string path = captioned_text("執行檔路徑", "path");
    const std::string info_layout = tk::child(top, "info_layout");
    tk::call({"label", info_layout, "-text", warning_text(), "-font", style::font});
    tk::call({"pack", info_layout, "-padx", "10", "-pady", "10"});

    const tk::Alive open = tk::watch(top);
    auto add_book = [this, top, open, exists_books, name, path](const auto&) {
        // The row goes in exactly when the book was stored; a refusal or a
        // failure leaves the rows as they are.
        if (!add_book_to_config(top, name, path)) return;
        if (!open) return;  // closed while a box was open
        auto rows = tk::get_list(exists_books);
        rows.push_back(stored_row(typed_text(name), typed_text(path)));
        tk::set_list(exists_books, rows);
    };
    auto del_book = [this, exists_books, listbox, placeholder](const auto&) {
        auto selected = tk::call_list({listbox, "curselection"});
        if (selected.empty()) return;
        const size_t at = std::stoul(selected.front());
        auto rows = tk::get_list(exists_books);
        if (at >= rows.size() || (placeholder && at == 0)) return;
        // The book is the one the row shows, not the one at its position:
        // another window or a reload may have moved the book list on.
        const std::string& row = rows[at];
        const size_t cut = row.find('>');
        if (cut == std::string::npos || row.find('>', cut + 1) != std::string::npos) return;
        const std::string book_name = row.substr(0, cut);
        const std::string book_path = row.substr(cut + 1);
        // A delete that failed (its box told why) keeps the book where it
        // was: in config.ini, in the book list and in the rows.
        if (!delete_book(book_name, book_path)) return;
        for (size_t i = 0; i < book_name_list.size() && i < book_executable_list.size(); ++i) {
            if (book_name_list[i] == book_name && book_executable_list[i] == book_path) {
                book_name_list.erase(book_name_list.begin() + i);
                book_executable_list.erase(book_executable_list.begin() + i);
                break;
            }
        }
        rows.erase(rows.begin() + at);
        tk::set_list(exists_books, rows);
        tk::call({listbox, "selection", "clear", "0", "end"});
        if (at < rows.size()) tk::call({listbox, "selection", "set", std::to_string(at)});
    };

    const std::string add_btn = tk::child(top, "add_btn");
    tk::call(style::grooved({"button", add_btn, "-text", "立即新增!", "-padx", "100", "-pady", "10",
                             "-command", tk::command(add_book, top)},
                            style::open_look));
    const std::string delete_btn = tk::child(top, "delete_btn");
    tk::call(style::grooved({"button", delete_btn, "-text", "刪除電子書", "-padx", "98", "-pady",
                             "10", "-command", tk::command(del_book, top)},
                            style::delete_look));
    tk::call({"pack", add_btn, "-padx", "10", "-pady", "10"});
    tk::call({"pack", delete_btn, "-padx", "10", "-pady", "10"});

    // Where the fonts run taller than the 500 pixels allow (X11 at 100 dpi, a
    // scaled Windows desktop), the packer would squeeze the delete button out
    // of sight and out of reach: the window then grows to show all of it.
    tk::call({"update", "idletasks"});
    if (open) {
        const int needed = std::stoi(tk::call({"winfo", "reqheight", top}));
        if (needed > 500) tk::call({"wm", "geometry", top, "700x" + std::to_string(needed)});
    }
}
