#!/usr/bin/env bash
# The Windows tests: builds the Windows folder with its tests, makes a fresh
# Wine prefix, runs the end-to-end journey against the Windows folder on an
# Xvfb of its own with openbox (and the layout probe at 144 dpi), checks the
# zip's contents, then the unit tests (with the program's manifest and
# version resource) under the code pages 1252 and 950. Every step has a
# watchdog; only what it started is ended.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$top/out-win
bash "$top/scripts/build_windows.sh" -DPAGROVO_TESTS=ON || exit 1
source "$top/tests/wine/wine_env.sh"

# The code pages come from the locales Wine is started in.
for loc in en_US zh_TW; do
    locale -a 2>/dev/null | grep -qx "$loc.utf8" || localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
done

prefix=$out/wine-test
rm -f "$prefix/.pagrovo-ready"
wine_prefix "$prefix" || {
    echo "windows: cannot make the Wine prefix" >&2
    exit 1
}
trap wine_stop_server EXIT
export WINEPATH='Z:'${out//\//\\}'\pagrovo-windows-x64'

passed=0 failed=0
result() {
    if [[ $1 -eq 0 ]]; then
        passed=$((passed + 1))
        echo "windows: $2 passed"
    else
        failed=$((failed + 1))
        echo "windows: $2 FAILED (see $3)"
        tail -40 "$3"
    fi
}

# The journeys come first: after the unit tests had run in a new prefix,
# Wine's shell stopped handing out the icons of PNG-compressed ICO files
# (for which Tk asks the shell), and the journey's windows need them.
for cp in 1252:en_US.UTF-8 950:zh_TW.UTF-8; do
    log=$out/journey-${cp%%:*}.log
    JOURNEY_LANG=${cp#*:} timeout 600 python3 "$top/tests/wine/journey.py" >"$log" 2>&1
    result $? "end-to-end journey, code page ${cp%%:*}" "$log"
done

# Where a DPI-aware program would stand at 144 dpi (the layout probe only).
log=$out/journey-950-144dpi.log
JOURNEY_LANG=zh_TW.UTF-8 JOURNEY_DPI=144 timeout 300 python3 "$top/tests/wine/journey.py" >"$log" 2>&1
result $? "layout probe at 144 dpi" "$log"

# The edges beside the journey: a damaged window icon, a tree deeper than
# MAX_PATH searched and cached.
log=$out/edge-journey.log
JOURNEY_LANG=zh_TW.UTF-8 timeout 600 python3 "$top/tests/wine/edge_journey.py" >"$log" 2>&1
result $? "end-to-end edges, code page 950" "$log"

log=$out/folder-contents.log
timeout 120 python3 "$top/tests/wine/package_contents.py" >"$log" 2>&1
result $? "the zip's contents" "$log"

for cp in 1252:en_US.UTF-8 950:zh_TW.UTF-8; do
    log=$out/unit-tests-${cp%%:*}.log
    LANG=${cp#*:} LC_ALL=${cp#*:} PAGROVO_TEST_CODEPAGE=${cp%%:*} \
        timeout 300 "$wine64" "$out/build/tests/wine/windows_unit_tests.exe" >"$log" 2>&1
    result $? "unit tests, code page ${cp%%:*}" "$log"
done

echo "windows: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
