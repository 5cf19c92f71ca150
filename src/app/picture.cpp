// Picture scaling and the background that follows the main area's size.
#include <filesystem>
#include <system_error>

#include "app/bookshelf.hpp"
#include "app/picture_io.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

// What the shown background was made from: a configure event that finds the
// same file (path, size, modification time) at the same size keeps it.
struct bookshelf::wallpaper_state {
    std::string path;
    std::uintmax_t size = 0;
    fs::file_time_type mtime{};
    int width = 0, height = 0;
    bool known = false;  // size and time could be read
    tk::Photo photo;

    // The file as it is now; a file that cannot be looked at matches nothing.
    static std::shared_ptr<wallpaper_state> look_at(const std::string& path, int width,
                                                    int height) {
        auto st = std::make_shared<wallpaper_state>();
        st->path = path;
        st->width = width;
        st->height = height;
        std::error_code ec;
        const fs::path file = platform::to_path(path);
        st->known = fs::is_regular_file(file, ec);
        if (st->known) st->size = fs::file_size(file, ec);
        if (st->known && !ec) st->mtime = fs::last_write_time(file, ec);
        st->known = st->known && !ec;
        return st;
    }

    bool same(const wallpaper_state& o) const {
        return known && o.known && path == o.path && size == o.size && mtime == o.mtime &&
               width == o.width && height == o.height;
    }
};

tk::Photo bookshelf::resize_picture(const std::string& img_path, int sizeA, int sizeB,
                                    resample method) {
    try {
        // Names under assets are matched without regard to case, as on Windows.
        auto px = picture_io::read_scaled(
            platform::resolve_case(img_path), sizeA, sizeB,
            method == resample::bicubic ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LANCZOS3);
        return tk::Photo::from_rgba(px.data(), sizeA, sizeB);
    } catch (const picture_io::Error& e) {
        throw tk::Error(e.what());
    }
}

std::shared_ptr<bookshelf::wallpaper_state> bookshelf::make_wallpaper(const std::string& path,
                                                                      int width, int height,
                                                                      resample method) {
    // Looked at before reading, so a change while reading shows next time.
    auto next = wallpaper_state::look_at(path, width, height);
    next->photo = resize_picture(path, width, height, method);
    return next;
}

void bookshelf::show_wallpaper(std::shared_ptr<wallpaper_state> next) {
    tk::call({main_label, "configure", "-image", next->photo.name()});
    // The previous picture goes only now that the label no longer shows it.
    wallpaper_ = std::move(next);
}

void bookshelf::resize_wallpaper() {
    const int width = std::stoi(tk::call({"winfo", "width", main_label}));
    const int height = std::stoi(tk::call({"winfo", "height", main_label}));
    if (!main_label_background_path) return;
    const std::string& path = *main_label_background_path;
    // The file is looked at on every event; it is read again only when it or
    // the size changed. A failure leaves the picture shown so far in place.
    if (wallpaper_ && wallpaper_state::look_at(path, width, height)->same(*wallpaper_)) return;
    show_wallpaper(make_wallpaper(path, width, height, resample::bicubic));
}
