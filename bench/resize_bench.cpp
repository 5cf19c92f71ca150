// The main window over a 12000 x 9000 progressive JPEG, resized five times:
// how late a 10 ms timer fires at most meanwhile (input waits as long), how
// long each new size takes to show, and the peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/bookshelf.hpp"
#include "pictures/vips.hpp"
#include "platform/platform.hpp"
#include "temp_folder.hpp"
#include "xvfb.hpp"

namespace {
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Made once by Pillow in a process of its own, so that its memory is not ours.
fs::path make_picture() {
    // Lies outside the run's own folder, which is deleted at the end, so later runs find the
    // picture and skip making it.
    const fs::path p = fs::temp_directory_path() / "pagrovo-resize-bench-12000x9000.jpg";
    if (fs::exists(p)) return p;
    // The script uses single quotes only, since the shell command wraps it in double ones. The
    // format is named because the ending ".part" doesn't tell Pillow which to write.
    const std::string script =
        "from PIL import Image\n"
        "s = (12000, 9000)\n"
        "r = Image.linear_gradient('L').resize(s)\n"
        "g = Image.radial_gradient('L').resize(s)\n"
        "b = Image.effect_noise(s, 60)\n"
        "Image.merge('RGB', (r, g, b)).save('" +
        p.string() + ".part', 'JPEG', quality=85, progressive=True)\n";
    const std::string cmd = "/usr/bin/python3 -c \"" + script + "\"";
    if (std::system(cmd.c_str()) != 0) return {};
    // The final name appears only after a successful save, so a broken-off one isn't taken for a
    // finished picture next time.
    fs::rename(p.string() + ".part", p);
    return p;
}

std::pair<int, int> label_size(const bookshelf& shelf) {
    return {std::stoi(tk::call({"winfo", "width", shelf.main_label})),
            std::stoi(tk::call({"winfo", "height", shelf.main_label}))};
}

// True when the label's image has exactly the label's current width and height; a label without an
// image counts as not ready. It also holds for an old picture in a label that hasn't been resized
// yet.
bool shows_its_size(const bookshelf& shelf) {
    const std::string img = tk::call({shelf.main_label, "cget", "-image"});
    if (img.empty()) return false;
    return std::pair{std::stoi(tk::call({"image", "width", img})),
                     std::stoi(tk::call({"image", "height", img}))} == label_size(shelf);
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    const fs::path picture = make_picture();
    if (picture.empty()) {
        std::printf("no picture: Pillow is needed\n");
        return 1;
    }
    test_support::ensure_display();
    platform::hold_back_library_modules();
    picture_io::ready();
    tk::init(argv[0]);
    const fs::path dir = test_support::make_temp_dir("pagrovo-resize-bench");
    test_support::install_assets(dir);
    root_dir = dir.string();
    config = (dir / "config.ini").string();
    fs::current_path(dir);
    // The setting must be on disk, and config must point to it, before the main window is built.
    std::ofstream(dir / "config.ini") << "SetBackground>" << picture.string() << "\r\n";
    // Replaces Tk's message box with one that answers at once, so no box can hold up the run.
    tk::call({"proc", "::tk_messageBox", "args", "return ok"});

    bookshelf shelf{bookshelf::no_main_t{}};
    auto t0 = clock_type::now();
    std::fflush(stdout);
    shelf.build_main_window();
    const double first = ms_since(t0);
    // The first sizes of the main area.
    while (!shows_its_size(shelf)) Tcl_DoOneEvent(TCL_ALL_EVENTS);
    const double settled = ms_since(t0);

    // A timer that fires every 10 ms, noting how late it comes.
    double late = 0;
    bool ticking = true;
    clock_type::time_point due;
    std::string tick;
    // The callback schedules itself again by its own name, so tick must be assigned before the
    // first "after". Lateness is now minus due: due at 100 ms and run at 137 ms gives 37. An early
    // tick comes out negative and loses to the maximum.
    tick = tk::command([&](const auto&) {
        late = std::max(
            late, -std::chrono::duration<double, std::milli>(due - clock_type::now()).count());
        if (!ticking) return;
        // Counts from now, not from the old due time, so one long delay isn't charged to the ticks
        // after it.
        due = clock_type::now() + std::chrono::milliseconds(10);
        tk::call({"after", "10", tick});
    });
    due = clock_type::now() + std::chrono::milliseconds(10);
    tk::call({"after", "10", tick});
    double held_worst = 0;
    std::string shown;
    for (const char* geometry : {"1400x850", "1300x800", "1500x900", "1350x820", "1280x800"}) {
        tk::call({"wm", "geometry", ".", geometry});
        // Reads the first four characters, so each geometry in the list needs a four-digit width:
        // "1400x850" gives 1400.
        const int w = std::stoi(std::string(geometry).substr(0, 4));
        const auto r0 = clock_type::now();
        // Starts the maximum afresh for each resize; held_worst keeps the largest over all five.
        late = 0;
        // The width is tested first because, until the window has really changed, the old picture
        // still fits the old label and shows_its_size alone would end the wait at once.
        // Tcl_DoOneEvent sleeps until there is an event, so the loop doesn't spin.
        while (label_size(shelf).first != w || !shows_its_size(shelf))
            Tcl_DoOneEvent(TCL_ALL_EVENTS);
        const double held = late;
        held_worst = std::max(held_worst, held);
        char line[160];
        std::snprintf(line, sizeof line, "%s%s: shown after %.0f ms, timer late %.0f ms",
                      shown.empty() ? "" : "; ", geometry, ms_since(r0), held);
        shown += line;
    }
    ticking = false;
    rusage ru{};
    // RUSAGE_SELF leaves out child processes, so Pillow's memory isn't counted. The figure is the
    // peak over the whole life of this process, in kB on Linux.
    getrusage(RUSAGE_SELF, &ru);
    std::printf("first picture after %.0f ms, at the main area's size after %.0f ms\n", first,
                settled);
    std::printf("resizes: %s\n", shown.c_str());
    std::printf("a 10 ms timer late by at most %.0f ms during the resizes\n", held_worst);
    std::printf("peak memory %ld kB\n", long(ru.ru_maxrss));
    // Steps out of the folder before deleting it, as it is still the working directory.
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
