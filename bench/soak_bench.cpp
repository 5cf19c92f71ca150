// Opens and closes every window of the program many times (1,000 by default)
// through the real operations under Xvfb, then checks that resident memory
// grew by less than 5 MiB and that no Tcl command, photo image or global
// variable made for a window outlived it.
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

namespace {
namespace fs = std::filesystem;

std::string eval(const std::string& script) {
    if (Tcl_EvalEx(tk::interp(), script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK)
        throw tk::Error(Tcl_GetStringResult(tk::interp()));
    return Tcl_GetStringResult(tk::interp());
}

long rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 16, '\n');
    }
    return 0;
}

std::set<std::string> words(const std::string& list) {
    std::set<std::string> out;
    for (const auto& w : tk::call_list({"lrange", list, "0", "end"})) out.insert(w);
    return out;
}

struct Census {
    std::set<std::string> commands, images, globals;
    static Census take() {
        return {words(eval("info commands")), words(eval("image names")),
                words(eval("info globals"))};
    }
};

std::vector<std::string> grown(const std::set<std::string>& before,
                               const std::set<std::string>& after) {
    std::vector<std::string> out;
    for (const auto& a : after)
        if (!before.count(a)) out.push_back(a);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    test_support::ensure_display();
    platform::hold_back_library_modules();
    picture_io::ready();
    tk::init(argv[0]);
    fs::path dir = test_support::make_temp_dir("pagrovo-soak");
    fs::current_path(dir);
    test_support::install_assets(dir);
    root_dir = dir.string();
    config = platform::join(root_dir, "config.ini");
    std::ofstream(config, std::ios::binary) << "Add>{Reader}~{/bin/true}\r\n";
    // Boxes and choosers answer at once; the chooser is always cancelled.
    eval(
        "proc ::tk_messageBox {args} { return ok }; proc ::tk_chooseDirectory {args} { return {} "
        "}");
    std::fclose(stdout);  // the windows' notes are not what is measured

    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.build_main_window();
    eval("update");

    struct Kind {
        const char* name;
        std::function<void()> open;
    };
    std::vector<Kind> kinds = {
        {"open_book_window", [&] { shelf.open_book_window(); }},
        {"edit_book", [&] { shelf.edit_book(); }},
        {"lightweight_search_window", [&] { shelf.lightweight_search_window(); }},
        {"cache_book", [&] { shelf.cache_book(); }},
        {"settings_window", [&] { shelf.settings_window(); }},
        {"about_window", [&] { shelf.about_window(); }},
    };
    if (argc > 2)  // one kind only, to tell which window keeps memory
        std::erase_if(kinds, [&](const Kind& k) { return k.name != std::string(argv[2]); });
    auto close_all = [] {
        eval(
            "foreach w [winfo children .] { if {[winfo toplevel $w] eq $w} { destroy $w } }; "
            "update");
    };
    // One round first, so that what is made once per program is counted before.
    for (auto& k : kinds) k.open();
    close_all();
    Census before = Census::take();
    long rss_before = rss_kib();
    for (int i = 0; i < rounds; ++i) {
        for (auto& k : kinds) k.open();
        eval("update idletasks");
        close_all();
    }
    Census after = Census::take();
    // The found list is the program's, not a window's: the last one stays.
    if (!shelf.found_list.empty()) after.globals.erase(shelf.found_list.substr(2));
    long rss_after = rss_kib();

    bool ok = true;
    auto check = [&](const char* what, const std::set<std::string>& b,
                     const std::set<std::string>& a) {
        auto extra = grown(b, a);
        std::fprintf(stderr, "%-9s before %zu after %zu", what, b.size(), a.size());
        if (!extra.empty()) {
            ok = false;
            std::fprintf(stderr, "  LEFT BEHIND (%zu), e.g. %s", extra.size(), extra[0].c_str());
        }
        std::fprintf(stderr, "\n");
    };
    std::fprintf(stderr, "soak: %d rounds of %zu windows\n", rounds, kinds.size());
    check("commands", before.commands, after.commands);
    check("images", before.images, after.images);
    check("globals", before.globals, after.globals);
    double grew_mib = (rss_after - rss_before) / 1024.0;
    std::fprintf(stderr, "rss       before %.1f MiB after %.1f MiB grew %.2f MiB (bound 5)\n",
                 rss_before / 1024.0, rss_after / 1024.0, grew_mib);
    if (grew_mib >= 5.0) ok = false;
    std::fprintf(stderr, "RESULT soak_rss_growth_mib %.2f 5 %s\n", grew_mib, ok ? "pass" : "FAIL");
    std::error_code ec;
    fs::current_path("/");
    fs::remove_all(dir, ec);
    std::fflush(stderr);
    _exit(ok ? 0 : 1);
}
