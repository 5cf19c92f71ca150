#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. Tests that open windows start
# their own Xvfb when no display is set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh" -DPAGROVO_TESTS=ON
cd "$top/out"
ctest --output-on-failure -j"$(nproc)" --timeout 300
