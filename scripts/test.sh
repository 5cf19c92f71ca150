#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the Linux build's and the
# Windows build's under Wine. Tests that open windows start their own Xvfb
# when no display is set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh" -DPAGROVO_TESTS=ON
# The Windows folder and its tests under Wine first, so that ctest's summary
# of the Linux suite closes the output; either failing fails the run.
windows=0
bash "$top/tests/wine/run_tests.sh" || windows=1
cd "$top/out"
ctest --output-on-failure -j"$(nproc)" --timeout 300
exit $windows
