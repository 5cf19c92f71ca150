#include "app/timeline.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

namespace timeline {
namespace {
std::atomic<bool> g_on{false};
}

void enable() {
    g_on = true;
}

void mark(std::string_view what) {
    if (!g_on) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // One write per line, so marks of several threads do not mix.
    const std::string line = "@timeline " + std::to_string(ns) + " " + std::string(what) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace timeline
