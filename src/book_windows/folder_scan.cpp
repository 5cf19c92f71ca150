// The background scan behind the quick-search window's "開始搜索".
#include <chrono>
#include <memory>
#include <thread>

#include "app/bookshelf.hpp"
#include "app/style.hpp"
#include "book_windows/scan_rules.hpp"
#include "platform/platform.hpp"
#include "platform/walk.hpp"

namespace {

// One scan: its progress window and its own hits. The worker owns it; the
// interface thread never sees it.
struct scan {
    bookshelf* shelf = nullptr;
    std::string search_window, label, progress;
    std::string label_text;  // the label's text variable
    std::string search_path;
    std::vector<std::string> filter_list;
    bool must_be_executable = true;
    std::vector<std::string> found;
    // A path is no proof, since a later window may be given the same one.
    tk::Alive window_alive;
};

void check_window(const scan& s) {
    if (!s.window_alive) throw tk::Error("the progress window is closed");
}

void search_file(scan& s) {
    bool windows = platform::windows_separators();
    platform::walk(s.search_path, [&](const platform::folder& f) {
        for (const auto& name : f.files) {
            std::string path = platform::join(f.path, name);
            try {
                note(path);
                // Through the label's variable: far cheaper for Tk than a
                // configure, which works through every option of the label.
                tk::on_ui([&] {
                    check_window(s);
                    tk::set_var(s.label_text, path);
                });
            } catch (const std::exception&) {
                continue;  // the window is gone: the file is not tested
            }
            if (scan_rules::is_hit(name, s.filter_list, s.must_be_executable))
                s.found.push_back(scan_rules::hit_row(f.path, name, path, windows));
        }
    });
    // Closing and the whole block of rows in one step, so that scans ending
    // together never interleave their rows.
    tk::on_ui([&] {
        if (s.window_alive) tk::call({"destroy", s.search_window});
        if (!s.found.empty()) tk::append_list(s.shelf->found_list, s.found);
    });
}

void start_progress(scan& s) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Fails when the window was closed meanwhile: the scan ends here.
    tk::on_ui([&] {
        check_window(s);
        tk::call({s.progress, "start", "5"});
    });
    search_file(s);
}

}  // namespace

void bookshelf::search_book(const std::string& in_window, const std::string& search_path,
                            const std::optional<std::vector<std::string>>& filter_list,
                            bool must_be_executable) {
    auto s = std::make_shared<scan>();
    s->shelf = this;
    s->search_path = search_path;
    s->filter_list = filter_list.value_or(std::vector<std::string>{});
    s->must_be_executable = must_be_executable;

    s->search_window = secondary_window(in_window, "scan", "搜索模式", "400x150", search_icon,
                                        fixed_size::before_icon);
    s->window_alive = tk::watch(s->search_window);
    tk::call({"grid", "columnconfigure", s->search_window, "0", "-weight", "1"});
    tk::call({"grid", "rowconfigure", s->search_window, "1", "-weight", "1"});

    s->label = tk::child(s->search_window, "label");
    s->label_text = tk::new_var(s->search_window, "status");
    tk::set_var(s->label_text, "等待中....");
    tk::call({"label", s->label, "-textvariable", s->label_text, "-font", style::font, "-anchor",
              "center"});
    tk::call({"grid", s->label, "-row", "0", "-column", "0"});
    s->progress = tk::child(s->search_window, "progress");
    tk::call({"ttk::progressbar", s->progress, "-length", "350", "-mode", "determinate"});
    tk::call({"grid", s->progress, "-row", "1", "-column", "0", "-pady", "20"});

    tk::start_worker("folder scan", [s] { start_progress(*s); });
}
