// The image library as a module of its own, loaded on first need.
#include <mutex>
#include <thread>

#include "app/timeline.hpp"
#include "pictures/library.hpp"
#include "pictures/pictures.hpp"
#include "platform/platform.hpp"

namespace picture_library {
namespace {

// Both are written only inside load, which runs under call_once, so get reads them without a lock.
const picture_library_api* g_api = nullptr;
std::string g_failure;

void load() {
    void* entry =
        platform::module_symbol(PAGROVO_PICTURE_MODULE, "pagrovo_picture_library", g_failure);
    if (!entry) return;
    const auto* api = reinterpret_cast<const picture_library_api* (*)()>(entry)();
    // g_api stays null when start fails, and get then throws the text in g_failure.
    if (api->start(g_failure)) g_api = api;
    timeline::mark("image library ready");
}

std::once_flag g_once;

}  // namespace

const picture_library_api& get() {
    // Waits when the preload thread is already loading. A failed load that returns normally is not
    // tried again, so later calls throw the same text.
    std::call_once(g_once, load);
    if (!g_api) throw pictures::Error(g_failure);
    return *g_api;
}

}  // namespace picture_library

void pictures::preload_library() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            std::call_once(picture_library::g_once, picture_library::load);
        }).detach();
    });
}
