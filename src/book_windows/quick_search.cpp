// The quick-search window: a folder, identification names, the found books.
#include <exception>
#include <memory>

#include "app/bookshelf.hpp"
#include "app/style.hpp"

namespace {

// This hint is ordinary text in the entry's variable; the focus handlers tell it from typed text
// by comparing the value.
const std::string kPlaceholder = "請輸入內容...按下Enter後即可加入列表!";

struct search_window {
    bookshelf* shelf = nullptr;
    std::string top;
    tk::Alive open;  // false once the window is closed
    std::string folder;
    std::string filter_name_list;  // list variable of the filter rows
    std::string entry_var;
    std::string entry;
};

// On gaining focus the hint gives way to an empty field in black; text already typed is left
// alone.
void on_click(search_window& w) {
    if (tk::get_var(w.entry_var) != kPlaceholder) return;
    tk::set_var(w.entry_var, "");
    tk::call({w.entry, "configure", "-fg", "black"});
}

// The reverse of on_click: a field left empty gets the hint back in gray, while typed text that
// was not yet added stays.
void out_of_the_box(search_window& w) {
    if (!tk::get_var(w.entry_var).empty()) return;
    tk::set_var(w.entry_var, kPlaceholder);
    tk::call({w.entry, "configure", "-fg", "gray"});
}

void add_new_filter_name(search_window& w) {
    std::string text = tk::get_var(w.entry_var);
    if (text.empty()) return;
    tk::append_list(w.filter_name_list, {text});
    // Deleting through the widget also empties the linked variable. The hint does not return at
    // once, as the entry still has the focus, so the next name can be typed straight away.
    tk::call({w.entry, "delete", "0", "end"});
}

void do_search_book(search_window& w) {
    // The filter rows are read at the press: names added later do not reach a scan that has
    // already begun.
    w.shelf->search_book(w.top, w.folder, tk::get_list(w.filter_name_list));
}

void add_all_to_config(search_window& w) {
    auto rows = tk::get_list(w.shelf->found_list);
    if (!rows.empty()) {
        bool all_stored = true;
        for (const auto& row : rows) {
            size_t gt = row.find('>');
            std::string name = row.substr(0, gt);
            std::string path = gt == std::string::npos ? "" : row.substr(gt + 1);
            // A row that cannot be stored is told on its own (a refused one
            // by the append itself); the others still go in.
            try {
                if (!w.shelf->add_book_to_config(w.top, name, path, true, true)) all_stored = false;
            } catch (const std::exception& e) {
                all_stored = false;
                tk::message_box(tk::Icon::warning, "警告",
                                "無法添加電子書 " + name + " 至設定檔! " + e.what());
                tk::force_focus(w.top);
            }
        }
        w.shelf->refresh_config();
        tk::message_box(
            tk::Icon::info, "資訊",
            all_stored ? "所有電子書已成功添加至設定檔!" : "部分電子書無法添加至設定檔!");
    } else {
        tk::error_box("錯誤", "找不到可用的電子書。");
    }
    if (w.open) tk::force_focus(w.top);
}

// A command of the window that runs fn with the window's state. The command
// holds the state: a handler still running when the window is closed (in a
// box's wait) keeps it until it returns.
std::string handler(const std::shared_ptr<search_window>& w, void (*fn)(search_window&)) {
    return tk::command([w, fn](const auto&) { fn(*w); }, w->top);
}

// A command prefix that passes its arguments on to "widget sub ...".
std::string forward(const std::string& owner, const std::string& widget, const std::string& sub) {
    return tk::command(
        [widget, sub](const std::vector<std::string>& args) {
            // Tk appends its own arguments to the prefix: a dragged scrollbar sends "moveto 0.5",
            // which becomes "<listbox> yview moveto 0.5", and the list box sends its visible range
            // as two fractions for "<scrollbar> set".
            std::vector<std::string> words{widget, sub};
            words.insert(words.end(), args.begin(), args.end());
            tk::call(words);
        },
        owner);
}

void pack_label(const std::string& label, const std::string& text, bool padded) {
    tk::call({"label", label, "-text", text, "-font", style::font});
    if (padded)
        tk::call({"pack", label, "-anchor", "n", "-padx", "10", "-pady", "10"});
    else
        tk::call({"pack", label, "-anchor", "n"});
}

}  // namespace

void bookshelf::lightweight_search_window() {
    auto w = std::make_shared<search_window>();
    w->shelf = this;
    w->top = secondary_window(window, "search", "快速搜索", "750x800", search_icon);
    const std::string& top = w->top;
    w->open = tk::watch(top);

    pack_label(tk::child(top, "label"), "請先選擇搜索路徑(不支援網路硬碟)", true);
    w->folder = tk::choose_directory();
    // Closed while the chooser was open: nothing is left to build, and the
    // found list of an older window stays the program's.
    if (!w->open) return;
    tk::force_focus(top);
    pack_label(tk::child(top, "label"), "將在此路徑進行搜索:", true);
    pack_label(tk::child(top, "label"), w->folder, false);

    std::string left = tk::child(top, "frame");
    tk::call({"frame", left});
    tk::call({"pack", left, "-padx", "20", "-pady", "20", "-side", "left"});
    // The program's one found list from now on; the list box of an older
    // window keeps its own rows when the old variable goes.
    std::string old_list = found_list;
    found_list = tk::new_var("", "found_list");
    tk::set_list(found_list, {});
    if (!old_list.empty()) tk::call({"unset", "-nocomplain", old_list});
    std::string found_caption = tk::child(left, "label");
    tk::call({"label", found_caption, "-text", "找到的電子書:", "-font", style::font});
    std::string found_book_listbox = tk::child(left, "listbox");
    tk::call({"listbox", found_book_listbox, "-font", style::font, "-width", "40", "-height", "39",
              "-listvariable", found_list});
    std::string scrollbar_found = tk::child(left, "scrollbar");
    tk::call({"scrollbar", scrollbar_found, "-orient", "vertical", "-width", "28", "-command",
              forward(top, found_book_listbox, "yview")});
    tk::call(
        {found_book_listbox, "configure", "-yscrollcommand", forward(top, scrollbar_found, "set")});
    tk::call({"grid", found_caption, "-row", "0", "-column", "0", "-sticky", "w", "-padx", "5"});
    tk::call({"grid", found_book_listbox, "-row", "1", "-column", "0", "-padx", "5", "-pady", "5"});
    tk::call({"grid", scrollbar_found, "-row", "1", "-column", "1", "-sticky", "ns"});

    std::string filter_frame = tk::child(top, "frame");
    tk::call({"frame", filter_frame});
    tk::call({"pack", filter_frame, "-padx", "20", "-side", "right"});
    std::string filter_caption = tk::child(filter_frame, "label");
    tk::call({"label", filter_caption, "-text", "識別名稱:", "-font", style::font});
    w->filter_name_list = tk::new_var(top, "filter_name_list");
    tk::set_list(w->filter_name_list, {});
    std::string filter_listbox = tk::child(filter_frame, "listbox");
    tk::call({"listbox", filter_listbox, "-font", style::font, "-width", "40", "-height", "30",
              "-listvariable", w->filter_name_list});
    w->entry_var = tk::new_var(top, "entry_var");
    tk::set_var(w->entry_var, kPlaceholder);
    w->entry = tk::child(filter_frame, "entry");
    tk::call({"entry", w->entry, "-textvariable", w->entry_var, "-width", "40", "-fg", "gray"});
    std::string search_button = tk::child(filter_frame, "button");
    tk::call(style::grooved({"button", search_button, "-text", "開始搜索", "-padx", "10", "-pady",
                             "10", "-command", handler(w, do_search_book)},
                            style::start_look));
    std::string add_button = tk::child(filter_frame, "button");
    tk::call(style::grooved({"button", add_button, "-text", "添加至設定檔", "-padx", "10", "-pady",
                             "10", "-command", handler(w, add_all_to_config)},
                            style::open_look));
    tk::call({"grid", "columnconfigure", filter_frame, "0", "-weight", "1"});
    tk::call({"grid", "columnconfigure", filter_frame, "1", "-weight", "1"});
    tk::call({"grid", filter_caption, "-row", "0", "-column", "0", "-sticky", "w", "-padx", "5",
              "-pady", "15"});
    tk::call({"grid", filter_listbox, "-row", "1", "-column", "0", "-padx", "5", "-pady", "5"});
    tk::call({"grid", w->entry, "-row", "2", "-column", "0", "-padx", "3", "-pady", "3"});
    tk::call({"grid", add_button, "-row", "3", "-column", "0", "-padx", "5", "-pady", "5",
              "-sticky", "ew"});
    tk::call({"grid", search_button, "-row", "3", "-column", "1", "-padx", "5", "-pady", "5",
              "-sticky", "ew"});

    tk::call({"bind", w->entry, "<FocusOut>", handler(w, out_of_the_box)});
    tk::call({"bind", w->entry, "<FocusIn>", handler(w, on_click)});
    tk::call({"bind", w->entry, "<Return>", handler(w, add_new_filter_name)});
}
