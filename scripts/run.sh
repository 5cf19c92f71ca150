#!/usr/bin/env bash
# Sets up, builds and starts the program in a working folder of its own
# (default: run/ in the source tree; give another folder as the argument).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh" -DPAGROVO_TESTS=OFF
work=${1:-"$top/run"}
mkdir -p "$work"
cd "$work"
exec "$top/out/pagrovo"
