// For the Windows journey: builds each window of the program here, under the
// same Wine, fonts and screen, and prints where a user would click on its
// widgets, one "name x y" line per spot, from the top-left corner of the
// window's inside. Run in an empty scratch folder; prints "done" at the end.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/bookshelf.hpp"
#include "embedded/assets.hpp"
#include "platform/platform.hpp"
#include "tk/tk.hpp"
#include "widget_spots.hpp"

namespace {
namespace spots = test_support::spots;

// No folder is chosen while the windows are built.
const char* const kNoChooser = "proc tk_chooseDirectory {args} { return {} }";

void print(const std::string& name, spots::Spot s) {
    std::printf("%s %d %d\n", name.c_str(), s.x, s.y);
}

void by_text(const std::string& name, const std::string& top, const std::string& text) {
    print(name, spots::by_text(top, text));
}

}  // namespace

int program_main(int, char** argv) {
    try {
        root_dir = platform::to_utf8(std::filesystem::current_path());
        config = platform::join(root_dir, "config.ini");
        embedded::auto_extract();
        tk::init(argv[0]);
        spots::load();
        tk::call({"eval", kNoChooser});
        tk::call({"wm", "withdraw", "."});
        const std::string m = ".probe";
        tk::call({"toplevel", m});
        tk::call({"wm", "geometry", m, "1280x800+0+0"});
        bookshelf shelf{bookshelf::no_main_t{}};
        shelf.window = m;
        shelf.build_main_window();
        // A first start in a new Wine prefix takes a while to give the
        // window its size; spots are measured only once it has it.
        for (int i = 0; i < 1000 && tk::call({"winfo", "height", m}) != "800"; ++i) {
            tk::call({"update"});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (tk::call({"winfo", "height", m}) != "800") throw std::runtime_error("no 1280x800");
        by_text("open_button", m, "OpenBook");
        by_text("add_button", m, "新增電子書");
        by_text("search_button", m, "快速搜索");
        by_text("browser_button", m, "打開瀏覽器");
        by_text("cache_button", m, "緩存電子書檔案");
        by_text("about_button", m, "關於");
        // The settings button: the leftmost of the buttons without a caption.
        std::optional<spots::Spot> gear;
        for (const auto& b : spots::of_class(m, "Button")) {
            if (tk::call({b, "cget", "-image"}).empty() || !tk::call({b, "cget", "-text"}).empty())
                continue;
            spots::Spot s = spots::spot(b);
            if (!gear || s.x < gear->x) gear = s;
        }
        if (!gear) throw std::runtime_error("no settings button");
        print("settings_button", *gear);

        shelf.book_name_list = {"A", "B", "C"};
        shelf.book_executable_list = {"a", "b", "c"};
        auto before = tk::call_list({"winfo", "children", m});
        shelf.open_book_window();
        std::string ob = spots::newest_top(m, before);
        print("open_row0", spots::row(spots::only(ob, "Listbox"), 0));
        by_text("open_start", ob, "開啟電子書");

        before = tk::call_list({"winfo", "children", m});
        shelf.edit_book();
        std::string eb = spots::newest_top(m, before);
        print("edit_name", spots::spot(spots::only(eb, "Text", 0)));
        print("edit_path", spots::spot(spots::only(eb, "Text", 1)));
        by_text("edit_add", eb, "立即新增!");
        by_text("edit_delete", eb, "刪除電子書");
        for (int i = 0; i < 3; ++i)
            print("edit_row" + std::to_string(i), spots::row(spots::only(eb, "Listbox"), i));

        before = tk::call_list({"winfo", "children", m});
        shelf.lightweight_search_window();
        std::string qs = spots::newest_top(m, before);
        print("search_entry", spots::spot(spots::only(qs, "Entry")));
        by_text("search_start", qs, "開始搜索");
        by_text("search_add", qs, "添加至設定檔");

        before = tk::call_list({"winfo", "children", m});
        shelf.cache_book();
        by_text("cache_start", spots::newest_top(m, before), "開始緩存");

        before = tk::call_list({"winfo", "children", m});
        shelf.settings_window();
        by_text("settings_clean", spots::newest_top(m, before), "清理設定檔");
        std::printf("done\n");
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe: %s\n", e.what());
        std::fflush(stderr);
        std::_Exit(1);
    }
}
