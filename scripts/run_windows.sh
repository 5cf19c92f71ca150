#!/usr/bin/env bash
# Builds the Windows folder when it is missing and starts pagrovo.exe under
# Wine in a working folder of its own (default: out-win/run; give another
# folder as the argument), on the current display. The Wine prefix is
# out-win/wine-run; LANG=zh_TW.UTF-8 gives it the Big5 code page.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
pkg=$top/out-win/pagrovo-windows-x64
[[ -x $pkg/pagrovo.exe ]] || bash "$top/scripts/build_windows.sh"
source "$top/tests/wine/wine_env.sh"
wine_prefix "$top/out-win/wine-run"
work=${1:-"$top/out-win/run"}
mkdir -p "$work"
cd "$work"
exec "$wine64" "$pkg/pagrovo.exe"
