#!/usr/bin/env bash
# Compile-checks the Windows platform layer with the mingw-w64 cross compiler.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
# The program runs workers on std::thread: the compiler with POSIX threads.
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || cxx=x86_64-w64-mingw32-g++
for f in "$top"/src/platform/*.cpp "$top"/src/platform/windows/*.cpp; do
    "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$top/src" "$f"
done
echo "windows platform layer: compile check passed"
