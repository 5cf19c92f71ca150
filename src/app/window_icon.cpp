// The icon of a window, from an ICO file.
#include "app/bookshelf.hpp"
#include "pictures/pictures.hpp"
#include "platform/platform.hpp"

void check_icon_file(const std::string& ico_path) {
    try {
        pictures::check_icon(ico_path);
    } catch (const pictures::Error& e) {
        throw tk::Error(e.what());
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
    auto icon = pictures::take({ico_path, 0, 0});
    try {
        if (!icon) icon = pictures::natural(platform::resolve_case(ico_path));
    } catch (const pictures::Error& e) {
        throw tk::Error(e.what());
    }
    auto photo = tk::Photo::from_rgba(icon->rgba.data(), icon->width, icon->height);
    tk::call({"wm", "iconphoto", window, photo.name()});
}
