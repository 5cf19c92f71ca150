/*
 * Reads pictures on a background thread before they are needed. start enters each new request in a
 * map guarded by a mutex, and one thread per call works through them in order; take removes an
 * entry, waits for its read and returns the picture if the file is still the same. An empty result
 * means the caller has to read the picture itself.
 */
#include "app/picture_prefetch.hpp"

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "app/timeline.hpp"
#include "platform/platform.hpp"

namespace picture_prefetch {
namespace {

namespace fs = std::filesystem;

// What the file was when its read began: a changed file is read again.
struct stamp {
    std::uintmax_t size = 0;
    fs::file_time_type mtime{};
    bool known = false;
    // An unknown stamp equals nothing, not even itself, so a picture whose file could not be
    // examined is dropped.
    bool operator==(const stamp& o) const {
        return known && o.known && size == o.size && mtime == o.mtime;
    }
};

stamp stamp_of(const std::string& path) {
    stamp s;
    std::error_code ec;
    const fs::path p = platform::to_path(path);
    s.size = fs::file_size(p, ec);
    if (!ec) s.mtime = fs::last_write_time(p, ec);
    s.known = !ec;
    return s;
}

using key = std::tuple<std::string, int, int, bool>;
key key_of(const request& r) {
    return {r.path, r.width, r.height, r.bicubic};
}

// Shared by the map, the reading thread and take, so erasing the map entry does not end a read in
// progress. done must stay declared before result, which is initialised from it.
struct pending {
    stamp before;
    std::promise<std::optional<picture_read::picture>> done;
    std::shared_future<std::optional<picture_read::picture>> result = done.get_future().share();
};

std::mutex g_mutex;
std::map<key, std::shared_ptr<pending>> g_pending;

// Null when the same request is already waiting, so duplicates are read once.
std::shared_ptr<pending> add(const request& r) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& slot = g_pending[key_of(r)];
    if (slot) return nullptr;
    slot = std::make_shared<pending>();
    return slot;
}

void read_one(const request& r, pending& p) {
    std::optional<picture_read::picture> out;
    try {
        // Names under assets are matched without regard to case, as on Windows.
        const std::string path = platform::resolve_case(r.path);
        p.before = stamp_of(path);
        if (r.width == 0 && r.height == 0) {
            out = picture_read::natural(path);
        } else {
            out = picture_read::picture{r.width, r.height,
                                        picture_read::scaled(path, r.width, r.height, r.bicubic)};
        }
        timeline::mark("read " + fs::path(r.path).filename().string());
    } catch (const std::exception&) {
        // Read again where it is needed, which reports the failure.
    }
    // Set after a caught failure too, with an empty value; otherwise take would get an exception
    // from the abandoned promise.
    p.done.set_value(std::move(out));
}

}  // namespace

void start(const std::vector<request>& pictures) {
    std::vector<std::pair<request, std::shared_ptr<pending>>> work;
    for (const auto& r : pictures)
        if (auto p = add(r)) work.emplace_back(r, std::move(p));
    if (work.empty()) return;
    std::thread([work = std::move(work)] {
        for (const auto& [r, p] : work) read_one(r, *p);
    }).detach();
}

std::optional<picture_read::picture> take(const request& r) {
    std::shared_ptr<pending> p;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_pending.find(key_of(r));
        if (it == g_pending.end()) return {};
        p = it->second;
        g_pending.erase(it);
    }
    // Waits with the mutex released, so other calls can go on. It must come before the use of
    // p->before, which the reading thread writes without the lock.
    auto out = p->result.get();
    if (out && !(stamp_of(platform::resolve_case(r.path)) == p->before)) return {};
    return out;
}

}  // namespace picture_prefetch
