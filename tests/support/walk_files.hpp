// The folder scan's view of the walk: every file with its folder, in walk order.
#pragma once

#include <functional>
#include <string>

#include "platform/walk.hpp"

namespace test_support {

using file_fn = std::function<void(const std::string& folder, const std::string& name)>;
inline void walk_files(const std::string& top, const file_fn& on_file) {
    platform::walk(top, [&](const platform::folder& f) {
        for (const auto& name : f.files) on_file(f.path, name);
    });
}

}  // namespace test_support
