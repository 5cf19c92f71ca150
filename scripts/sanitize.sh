#!/usr/bin/env bash
# The unit, window and end-to-end tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Leak checks are off: Tcl and Tk keep their
# allocations until the process ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/out-asan" -DCMAKE_BUILD_TYPE=Debug -DPAGROVO_SANITIZE=ON >/dev/null
cmake --build "$top/out-asan" -j"$(nproc)"
cd "$top/out-asan"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$(nproc)" --timeout 600 -L 'unit|gui|e2e'
