#include "app/bookshelf.hpp"
#include "app/picture_prefetch.hpp"
#include "app/picture_read.hpp"
#include "platform/platform.hpp"

void set_window_icon(const std::string& window, const std::string& ico_path) {
    if (platform::tk_reads_ico_icons()) {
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
