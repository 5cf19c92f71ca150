#include "platform/walk.hpp"

#include "platform/platform.hpp"
#include "platform/walk_system.hpp"

namespace platform {

void walk(const std::string& root, const std::function<void(const folder&)>& visit,
          const walk_options& options) {
    if (root.empty()) return;
    // An explicit stack, so that deep trees cannot exhaust the thread's stack.
    std::vector<folder> pending{{root, ".", {}}};
    bool at_root = true;
    while (!pending.empty()) {
        folder f = std::move(pending.back());
        pending.pop_back();
        if (!at_root) {
            // A name that has turned into a link since its listing is not followed.
            if (walk_system::is_link(f.path)) continue;
            if (!options.skip.empty() && walk_system::same_folder(f.path, options.skip)) continue;
        }
        at_root = false;
        std::vector<std::string> subs;
        if (auto err = walk_system::list(f.path, f.files, subs)) {
            if (options.unlisted) options.unlisted(f.path, "cannot list '" + f.path + "': " + *err);
            continue;
        }
        visit(f);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            pending.push_back({join(f.path, *it), f.rel == "." ? *it : join(f.rel, *it), {}});
    }
}

}  // namespace platform
