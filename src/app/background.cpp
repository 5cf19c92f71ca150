// Pictures as Tk photos, and the background that follows the main area's size.
#include <mutex>

#include "app/bookshelf.hpp"
#include "pictures/pictures.hpp"
#include "platform/platform.hpp"

// What the shown background was made from: a configure event that finds the
// same file (path, size, modification time) at the same size keeps it.
struct bookshelf::wallpaper_state {
    std::string path;
    pictures::file_stamp file;
    int width = 0, height = 0;
    tk::Photo photo;
    std::uint64_t asked = 0;  // which request of the worker it answers

    // The file as it is now; a file that cannot be looked at matches nothing.
    static std::shared_ptr<wallpaper_state> look_at(const std::string& path, int width,
                                                    int height) {
        auto st = std::make_shared<wallpaper_state>();
        st->path = path;
        st->width = width;
        st->height = height;
        // The file that the read opens.
        st->file = pictures::stamp_of(platform::resolve_case(path));
        return st;
    }

    // The same file at another size, without a picture.
    std::shared_ptr<wallpaper_state> file_at(int w, int h) const {
        auto st = std::make_shared<wallpaper_state>();
        st->path = path;
        st->file = file;
        st->width = w;
        st->height = h;
        return st;
    }

    bool same_file(const wallpaper_state& o) const { return path == o.path && file.same(o.file); }
    bool same(const wallpaper_state& o) const {
        return same_file(o) && width == o.width && height == o.height;
    }
};

// Scaling the background for a new size takes a large picture seconds, so it
// runs on a thread of its own while the interface goes on. Only the newest
// size asked for is scaled next, and only the newest is drawn: a request that
// comes while one is scaled replaces whichever was waiting. The picture last
// read from the file stays, at the largest size drawn from this version of
// the file, so a size that it covers is scaled from it instead.
struct bookshelf::wallpaper_worker {
    // Interface thread only.
    bookshelf* shelf = nullptr;  // none once the bookshelf is gone
    std::uint64_t wanted = 0;    // the request whose picture may be drawn
    std::shared_ptr<wallpaper_state> asked;

    std::mutex m;
    std::shared_ptr<wallpaper_state> waiting;  // guarded by m
    bool running = false;                      // guarded by m
    // The worker's (and start-up's, before the worker ever runs).
    std::shared_ptr<wallpaper_state> kept_from;
    pictures::picture kept;

    void remember(const std::shared_ptr<wallpaper_state>& from, pictures::picture p) {
        std::lock_guard<std::mutex> lock(m);
        kept_from = from;
        kept = std::move(p);
    }

    // The pixels of the background at the request's size.
    std::vector<unsigned char> scale(const wallpaper_state& r) {
        std::unique_lock<std::mutex> lock(m);
        int w = r.width, h = r.height;
        if (kept_from && kept_from->same_file(r)) {
            if (kept.width >= w && kept.height >= h) {
                pictures::picture from = kept;
                lock.unlock();
                return pictures::scale(from, w, h, pictures::filter::bicubic);
            }
            // Read once more at the larger of both sizes, which then stays.
            w = std::max(w, kept.width);
            h = std::max(h, kept.height);
        }
        lock.unlock();
        auto from = r.file_at(w, h);
        pictures::picture p{
            w, h,
            pictures::scaled(platform::resolve_case(r.path), w, h, pictures::filter::bicubic)};
        auto out = w == r.width && h == r.height
                       ? p.rgba
                       : pictures::scale(p, r.width, r.height, pictures::filter::bicubic);
        if (from->file.known) remember(from, std::move(p));
        return out;
    }

    static void run(const std::shared_ptr<wallpaper_worker>& self) {
        for (;;) {
            std::shared_ptr<wallpaper_state> r;
            {
                std::lock_guard<std::mutex> lock(self->m);
                if (!self->waiting) {
                    self->running = false;
                    return;
                }
                r = std::move(self->waiting);
            }
            std::vector<unsigned char> px;
            std::string failure;
            try {
                px = self->scale(*r);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            // Not waited for: the next request is scaled meanwhile.
            (void)tk::post(
                [self, r, px = std::move(px), failure] { self->arrived(r, px, failure); });
        }
    }

    // Interface thread.
    void arrived(const std::shared_ptr<wallpaper_state>& r, const std::vector<unsigned char>& px,
                 const std::string& failure) {
        if (!shelf) return;
        if (r == asked) asked.reset();  // the next event asks again
        try {
            if (!failure.empty()) throw tk::Error(failure);
            // A newer size, or the shown one, was asked for meanwhile.
            if (r->asked != wanted) return;
            r->photo = tk::Photo::from_rgba(px.data(), r->width, r->height);
            shelf->show_wallpaper(r);
        } catch (const std::exception& e) {
            // As the handler's own failure would be: the picture shown stays.
            tk::report_failure(e.what());
        }
    }

    // Interface thread: the newest request, replacing the one waiting.
    void ask(const std::shared_ptr<wallpaper_worker>& self, std::shared_ptr<wallpaper_state> r) {
        r->asked = wanted = ++counter;
        asked = r;
        {
            std::lock_guard<std::mutex> lock(m);
            waiting = std::move(r);
            if (running) return;
            running = true;
        }
        try {
            tk::start_worker("Tk callback", [self] { run(self); });
        } catch (...) {
            std::lock_guard<std::mutex> lock(m);
            running = false;
            waiting.reset();
            throw;
        }
    }

    // Interface thread: what is shown is what the event asks for.
    void settle() {
        wanted = ++counter;
        asked.reset();
        std::lock_guard<std::mutex> lock(m);
        waiting.reset();
    }

    std::uint64_t counter = 0;
};

bookshelf::~bookshelf() {
    // Pictures still on their way find no one to show them.
    if (wallpaper_work_) wallpaper_work_->shelf = nullptr;
}

namespace {

// The pixels of the picture file scaled to width x height.
pictures::filter filter_of(resample method) {
    return method == resample::bicubic ? pictures::filter::bicubic : pictures::filter::lanczos;
}

std::vector<unsigned char> pixels_of(const std::string& img_path, int width, int height,
                                     pictures::filter f) {
    if (auto early = pictures::take({img_path, width, height, f})) return std::move(early->rgba);
    try {
        // Names under assets are matched without regard to case, as on Windows.
        return pictures::scaled(platform::resolve_case(img_path), width, height, f);
    } catch (const pictures::Error& e) {
        throw tk::Error(e.what());
    }
}

}  // namespace

tk::Photo bookshelf::resize_picture(const std::string& img_path, int sizeA, int sizeB,
                                    resample method) {
    auto px = pixels_of(img_path, sizeA, sizeB, filter_of(method));
    return tk::Photo::from_rgba(px.data(), sizeA, sizeB);
}

std::shared_ptr<bookshelf::wallpaper_state> bookshelf::make_wallpaper(const std::string& path,
                                                                      int width, int height,
                                                                      resample method) {
    // Looked at before reading, so a change while reading shows next time.
    auto next = wallpaper_state::look_at(path, width, height);
    auto px = pixels_of(path, width, height, filter_of(method));
    next->photo = tk::Photo::from_rgba(px.data(), width, height);
    // Later sizes that it covers are scaled from it.
    if (next->file.known)
        wallpaper_work().remember(next->file_at(width, height), {width, height, px});
    return next;
}

bookshelf::wallpaper_worker& bookshelf::wallpaper_work() {
    if (!wallpaper_work_) {
        wallpaper_work_ = std::make_shared<wallpaper_worker>();
        wallpaper_work_->shelf = this;
    }
    return *wallpaper_work_;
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
    wallpaper_worker& work = wallpaper_work();
    // The file is looked at on every event; it is read again only when it or
    // the size changed. A failure leaves the picture shown so far in place.
    auto next = wallpaper_state::look_at(path, width, height);
    if (wallpaper_ && next->same(*wallpaper_)) {
        work.settle();
        return;
    }
    if (work.asked && next->same(*work.asked)) return;  // on its way already
    work.ask(wallpaper_work_, std::move(next));
}

bool bookshelf::wallpaper_pending() {
    if (!wallpaper_work_) return false;
    std::lock_guard<std::mutex> lock(wallpaper_work_->m);
    return wallpaper_work_->asked || wallpaper_work_->running;
}
