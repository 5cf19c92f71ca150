// The open-book window: the book list by display name, and the start of the
// selected book's executable.
#include <algorithm>
#include <iostream>

#include "app/bookshelf.hpp"
#include "app/style.hpp"
#include "platform/platform.hpp"

// The list box and the button meet only in the member book_name: show_selected stores the picked
// name there, and the button's command hands it to open_book, which looks the executable up at
// that moment.
void bookshelf::open_book_window() {
    std::string top = secondary_window(window, "openbook", "OpenBook", "480x320", open_book_icon);

    std::string list_box = tk::child(top, "books");
    tk::call({"listbox", list_box, "-font", style::font});
    tk::call({"pack", list_box, "-side", "top", "-fill", "both", "-expand", "true"});

    // Rows and count are fixed now; a selection is resolved against the list
    // as it is when the row is picked.
    const size_t listed = book_name_list.size();
    if (listed > 0) {
        for (const auto& name : book_name_list) tk::call({list_box, "insert", "end", name});
        // open_book tests this same member when the button is pressed, so it has to be set on both
        // branches.
        no_book_in_list = false;
    } else {
        no_book_in_list = true;
        tk::call({list_box, "insert", "end", "無可用電子書"});
    }

    std::string now_selected_message;
    if (!no_book_in_list) {
        now_selected_message = tk::child(top, "selected");
        tk::call({"message", now_selected_message, "-text", "尚未選擇"});
        tk::call({"pack", now_selected_message, "-side", "left"});
    } else {
        std::string closed = tk::child(top, "closed");
        tk::call({"message", closed, "-text", "選擇框已關閉"});
        tk::call({"pack", closed, "-side", "left"});
    }

    std::string count = tk::child(top, "count");
    tk::call({"message", count, "-text", "電子書數量 " + std::to_string(book_name_list.size())});
    tk::call({"pack", count, "-side", "right"});

    // Drops the choice made in an earlier window; a press before any row is picked then reaches
    // open_book without a name.
    book_name.reset();

    std::string open_command = tk::command(
        [this, top](const auto&) {
            open_book(top, book_name, book_name_list, book_executable_list);
        },
        top);
    std::string open_button = tk::child(top, "open");
    tk::call(style::grooved({"button", open_button, "-text", "開啟電子書", "-anchor", "se", "-padx",
                             "10", "-pady", "10", "-command", open_command},
                            style::open_look));
    tk::call({"pack", open_button, "-side", "bottom"});

    auto show_selected = [this, list_box, listed, now_selected_message](const auto&) {
        auto rows = tk::call_list({list_box, "curselection"});
        // With nothing selected curselection is empty, and the earlier choice stays.
        if (rows.size() != 1) return;
        // The placeholder is row 0 as well. If a book was added after this window opened empty,
        // row 0 would pass the range test below and pick that book, and there is no message widget
        // to show it in.
        if (listed == 0) return;
        size_t position = std::stoul(rows[0]);
        // The list may have shrunk since: with five rows shown and three books left, a click on
        // row 4 is ignored.
        if (position >= book_name_list.size()) return;
        book_name = book_name_list[position];
        tk::call({now_selected_message, "configure", "-text", "目前已選擇: " + *book_name});
    };
    tk::call({"bind", list_box, "<<ListboxSelect>>", tk::command(show_selected, top)});
}

// The parameters hide the members of the same names; no_book_in_list is still read from the
// object.
void bookshelf::open_book(const std::string& window, const std::optional<std::string>& book_name,
                          const std::vector<std::string>& book_name_list,
                          const std::vector<std::string>& book_executable_list) {
    if (no_book_in_list) {
        tk::error_box("錯誤", "無可用電子書。");
        tk::force_focus(window);
        return;
    }
    // A missing name is turned into the end iterator, so that "nothing selected" and "no longer
    // listed" share the one test below.
    auto found = book_name ? std::find(book_name_list.begin(), book_name_list.end(), *book_name)
                           : book_name_list.end();
    // The two lists are paired by position: the index found among the names picks the executable,
    // hence the second test against the length of the other list.
    size_t position = size_t(found - book_name_list.begin());
    if (found == book_name_list.end() || position >= book_executable_list.size()) {
        // Nothing selected, or the book left the list since: no box.
        std::cerr << "open_book: "
                  << (book_name ? "\"" + *book_name + "\" is not in the book list"
                                : std::string("no book selected"))
                  << std::endl;
        return;
    }
    try {
        platform::start_process(book_executable_list[position]);
    } catch (const std::exception& e) {
        // The name can be dereferenced here, because a match was found only if one was given.
        tk::error_box("錯誤", "無法開啟電子書 " + *book_name + " \n 未知錯誤: " + e.what());
        tk::force_focus(window);
    }
}
