/*
 * Gives a window its icon from an ICO file: Tk loads the file itself where it can, otherwise the
 * picture is decoded to RGBA pixels and handed over as a photo, with picture_io and vips failures
 * rethrown as tk::Error.
 */
#include "app/bookshelf.hpp"
#include "app/picture_io.hpp"
#include "platform/platform.hpp"

void set_window_icon(const std::string& window, const std::string& ico_path) {
    if (platform::tk_reads_ico_icons()) {
        tk::call({"wm", "iconbitmap", window, ico_path});
        return;
    }
    // X11 has no ICO icons: decode the file and hand Tk a photo of it.
    try {
        auto hold = picture_io::one_pipeline();
        auto img = picture_io::to_rgba(picture_io::open(platform::resolve_case(ico_path)));
        auto px = picture_io::pixels(img);
        auto photo = tk::Photo::from_rgba(px.data(), img.width(), img.height());
        tk::call({"wm", "iconphoto", window, photo.name()});
    } catch (const picture_io::Error& e) {
        throw tk::Error(e.what());
    } catch (const vips::VError& e) {
        throw tk::Error(e.what());
    }
}
