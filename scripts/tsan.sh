#!/usr/bin/env bash
# The tests where threads meet (the seam, the hand-over, the folder scan,
# the cache copy, the background's scaling for a new size and the pictures
# read ahead at start-up) built with
# ThreadSanitizer. Suppressions, each with its
# reason, are in scripts/tsan.supp.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/out-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGROVO_TSAN=ON >/dev/null
cmake --build "$top/out-tsan" -j"$(nproc)" --target gui_tests --target unit_tests
cd "$top/out-tsan"
# GLib's slice allocator (behind libvips) hands blocks between threads
# through its own lock-free magazines, which the sanitizer cannot see into;
# plain malloc instead, rather than a suppression.
G_SLICE=always-malloc TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp" \
    ctest --output-on-failure -j"$(nproc)" --timeout 600 \
    -R '^(Seam|Handover|UiPost|QuickSearch|CacheWindow|MainWindow|ReadAhead)\.'
