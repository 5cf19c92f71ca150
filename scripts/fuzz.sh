#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# (default 60), starting from its corpus in fuzz/corpus; any crash fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
seconds=${FUZZ_SECONDS:-60}
out="$top/out-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPAGROVO_FUZZ=ON -DPAGROVO_TESTS=OFF >/dev/null
cmake --build "$out" -j"$(nproc)"
pids=()
for src in "$top"/fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    start="$top/fuzz/corpus/${name%_fuzz}"
    work="$out/corpus/$name"
    mkdir -p "$work"
    ( cd "$out" && "./fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$work" "$start" >"$out/$name.log" 2>&1 ) &
    pids+=("$!:$name")
done
failed=0
for entry in "${pids[@]}"; do
    pid=${entry%%:*}; name=${entry#*:}
    if wait "$pid"; then echo "fuzz $name: no crash in ${seconds}s"
    else echo "fuzz $name: FAILED"; tail -40 "$out/$name.log"; failed=1; fi
done
exit $failed
