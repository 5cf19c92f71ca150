// Pictures read ahead on worker threads while the toolkit starts and the main
// window is built: each is taken at the step that needs it, which fails just
// as a read there would.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "app/timeline.hpp"
#include "pictures/pictures.hpp"
#include "platform/platform.hpp"

namespace pictures {
namespace {

namespace fs = std::filesystem;

using key = std::tuple<std::string, int, int, filter>;
key key_of(const request& r) {
    return {r.path, r.width, r.height, r.f};
}

struct pending {
    request r;
    file_stamp before;                 // the file when its read began: a changed one is read again
    std::atomic<bool> claimed{false};  // a worker, or the taker itself, reads it
    std::promise<std::optional<picture>> done;
    std::shared_future<std::optional<picture>> result = done.get_future().share();
    bool claim() { return !claimed.exchange(true); }
};

// A large background on one, the interface's pictures on the others and on
// the thread that waits for one not started yet.
const int kWorkers = 3;

// Never destroyed: workers wait on them while the process ends.
struct table {
    std::mutex m;
    std::map<key, std::shared_ptr<pending>> by_key;
};
table& g_table = *new table;

std::shared_ptr<pending> add(const request& r) {
    std::lock_guard<std::mutex> lock(g_table.m);
    auto& slot = g_table.by_key[key_of(r)];
    if (slot) return nullptr;
    slot = std::make_shared<pending>();
    slot->r = r;
    return slot;
}

void read_one(pending& p) {
    const request& r = p.r;
    std::optional<picture> out;
    try {
        // Names under assets are matched without regard to case, as on Windows.
        const std::string path = platform::resolve_case(r.path);
        p.before = stamp_of(path);
        if (r.width == 0 && r.height == 0) {
            out = natural(path);
        } else {
            out = picture{r.width, r.height, scaled(path, r.width, r.height, r.f)};
        }
        timeline::mark("read " + fs::path(r.path).filename().string());
    } catch (const std::exception&) {
        // Read again where it is needed, which reports the failure.
    }
    p.done.set_value(std::move(out));
}

// Worker threads that take the pictures to read one by one, in order.
struct workers {
    std::mutex m;
    std::condition_variable more;
    std::deque<std::shared_ptr<pending>> jobs;
    int made = 0;
};
workers& g_workers = *new workers;

void work() {
    for (;;) {
        std::unique_lock<std::mutex> lock(g_workers.m);
        g_workers.more.wait(lock, [] { return !g_workers.jobs.empty(); });
        auto job = std::move(g_workers.jobs.front());
        g_workers.jobs.pop_front();
        lock.unlock();
        if (job->claim()) read_one(*job);
    }
}

}  // namespace

void make_workers() {
    std::lock_guard<std::mutex> lock(g_workers.m);
    for (; g_workers.made < kWorkers; ++g_workers.made) std::thread(work).detach();
}

void read_ahead(const std::vector<request>& pictures) {
    std::vector<std::shared_ptr<pending>> jobs;
    for (const auto& r : pictures)
        if (auto p = add(r)) jobs.push_back(std::move(p));
    if (jobs.empty()) return;
    make_workers();
    {
        std::lock_guard<std::mutex> lock(g_workers.m);
        for (auto& j : jobs) g_workers.jobs.push_back(std::move(j));
    }
    g_workers.more.notify_all();
}

std::optional<picture> take(const request& r) {
    std::shared_ptr<pending> p;
    {
        std::lock_guard<std::mutex> lock(g_table.m);
        auto it = g_table.by_key.find(key_of(r));
        if (it == g_table.by_key.end()) return {};
        p = it->second;
        g_table.by_key.erase(it);
    }
    // Not started by any worker yet: read here rather than wait.
    if (p->claim()) read_one(*p);
    auto out = p->result.get();
    if (out && !stamp_of(platform::resolve_case(r.path)).same(p->before)) return {};
    return out;
}

bool read_ahead_done(const request& r) {
    std::lock_guard<std::mutex> lock(g_table.m);
    auto it = g_table.by_key.find(key_of(r));
    return it != g_table.by_key.end() &&
           it->second->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace pictures
