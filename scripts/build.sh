#!/usr/bin/env bash
# Builds into out/ (not build/: the program itself writes build/data.txt).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/out" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$top/out" -j"$(nproc)"
