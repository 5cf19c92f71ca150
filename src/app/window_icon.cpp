#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/bookshelf.hpp"
#include "pictures/ico.hpp"
#include "pictures/pictures.hpp"
#include "pictures/read_ahead.hpp"
#include "platform/platform.hpp"

void check_icon_file(const std::string& ico_path) {
    std::ifstream in(platform::to_path(ico_path), std::ios::binary);
    if (!in) return;  // the toolkit words what is missing
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    try {
        ico::decode(bytes);
    } catch (const std::runtime_error& e) {
        throw tk::Error(ico_path + ": " + e.what());
    }
}

void set_window_icon(const std::string& window, const std::string& ico_path) {
    if (platform::tk_reads_ico_icons()) {
        // Tk quietly shows the shell's own icon for a file it cannot use.
        check_icon_file(ico_path);
        tk::call({"wm", "iconbitmap", window, ico_path});
        return;
    }
    // X11 has no ICO icons: decode the file and hand Tk a photo of it.
    auto icon = picture_prefetch::take({ico_path, 0, 0});
    try {
        if (!icon) icon = picture_read::natural(platform::resolve_case(ico_path));
    } catch (const picture_io::Error& e) {
        throw tk::Error(e.what());
    }
    auto photo = tk::Photo::from_rgba(icon->rgba.data(), icon->width, icon->height);
    tk::call({"wm", "iconphoto", window, photo.name()});
}
