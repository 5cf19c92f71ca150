/*
 * Creates a titled, sized window below master and returns its path for callers to fill. when
 * decides whether resizing is turned off before or after the icon is set.
 */
#include "app/bookshelf.hpp"

std::string secondary_window(const std::string& master, const std::string& stem,
                             const std::string& title, const std::string& size,
                             const std::string& ico_path, fixed_size when) {
    std::string top = tk::child(master, stem);
    tk::call({"toplevel", top});
    tk::call({"wm", "title", top, title});
    tk::call({"wm", "geometry", top, size});
    if (when == fixed_size::before_icon) tk::call({"wm", "resizable", top, "0", "0"});
    set_window_icon(top, ico_path);
    if (when == fixed_size::after_icon) tk::call({"wm", "resizable", top, "0", "0"});
    return top;
}
