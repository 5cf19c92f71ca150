#!/usr/bin/env bash
# The unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/out-asan" -DCMAKE_BUILD_TYPE=Debug -DPAGROVO_SANITIZE=ON >/dev/null
cmake --build "$top/out-asan" -j"$(nproc)" --target unit_tests
cd "$top/out-asan"
ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$(nproc)" -L unit
