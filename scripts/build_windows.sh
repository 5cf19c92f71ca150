#!/usr/bin/env bash
# Cross-builds the Windows folder out-win/pagrovo-windows-x64/ (and its zip)
# with mingw-w64: Tcl/Tk from Debian's source packages, built once and kept in
# out-win/tcltk; libvips from its prebuilt Windows DLL. Extra arguments go to
# CMake (for example -DPAGROVO_TESTS=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/out-win
deps=$out/deps
jobs=${JOBS:-8}
# The two libvips packages must carry the same libvips.
vips_pkg_version=1.3.3
triple=x86_64-w64-mingw32

bash "$top/scripts/setup.sh" "$top/scripts/packages-windows.txt" --no-install-recommends
command -v npm >/dev/null || bash "$top/scripts/setup.sh" <(echo npm)
mkdir -p "$deps"

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# --- Tcl/Tk sources, from the same suite as the installed system ----------
fetch_tcltk_sources() {
    [[ -d $deps/src/tcl8.6 && -d $deps/src/tk8.6 ]] && return
    if ! apt-get source --print-uris tcl8.6 >/dev/null 2>&1; then
        # The system's own package sources, as source entries.
        {
            for f in /etc/apt/sources.list.d/*.sources; do
                [[ -f $f && $f != */pagrovo-deb-src.sources ]] || continue
                sed -n '/^Types:/s/.*/Types: deb-src/p; /^Types:/!p' "$f"
                echo
            done
        } | as_root tee /etc/apt/sources.list.d/pagrovo-deb-src.sources >/dev/null
        if [[ -f /etc/apt/sources.list ]]; then
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
                as_root tee /etc/apt/sources.list.d/pagrovo-deb-src.list >/dev/null
        fi
        as_root apt-get update -qq
    fi
    rm -rf "$deps/src" && mkdir -p "$deps/src"
    (cd "$deps/src" && apt-get source -qq tcl8.6 tk8.6 >/dev/null 2>&1)
    (cd "$deps/src" && mv tcl8.6-*/ tcl8.6 && mv tk8.6-*/ tk8.6)
}

# --- Tcl/Tk for Windows, built once --------------------------------------
build_tcltk() {
    local stamp=$out/tcltk/.built
    [[ -f $stamp ]] && return
    fetch_tcltk_sources
    local zdir=$deps/src/tcl8.6/compat/zlib/win64
    if [[ ! -f $zdir/zlib1.dll ]]; then
        # Some source tarballs lack the prebuilt zlib the shared build links.
        mkdir -p "$zdir"
        cp /usr/$triple/lib/libz.dll.a "$zdir/"
        cp "$(dpkg -L libz-mingw-w64 libz-mingw-w64-dev 2>/dev/null | grep -m1 '/zlib1.dll$')" "$zdir/"
    fi
    rm -rf "$out/tcltk" "$out/tcltk-build"
    mkdir -p "$out/tcltk-build/tcl" "$out/tcltk-build/tk"
    local common=(--host=$triple --enable-64bit --enable-shared --enable-threads --prefix="$out/tcltk")
    echo "building Tcl/Tk for Windows (once)"
    (cd "$out/tcltk-build/tcl" && "$deps/src/tcl8.6/win/configure" "${common[@]}" >configure.log &&
        make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1)
    (cd "$out/tcltk-build/tk" && "$deps/src/tk8.6/win/configure" "${common[@]}" \
        --with-tcl="$out/tcltk-build/tcl" >configure.log &&
        make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1)
    touch "$stamp"
}

# --- libvips: the prebuilt DLL and the matching headers -------------------
fetch_vips() {
    local name dir
    for name in win32-x64 dev; do
        dir=$deps/vips-$name
        [[ -f $dir/package/versions.json ]] && continue
        local tgz=$deps/img-sharp-libvips-$name-$vips_pkg_version.tgz
        [[ -f $tgz ]] || (cd "$deps" && npm pack --silent "@img/sharp-libvips-$name@$vips_pkg_version" >/dev/null)
        rm -rf "$dir" && mkdir -p "$dir" && tar xzf "$tgz" -C "$dir"
    done
    local a b
    a=$(grep '"vips"' "$deps/vips-win32-x64/package/versions.json")
    b=$(grep '"vips"' "$deps/vips-dev/package/versions.json")
    if [[ $a != "$b" ]]; then
        echo "libvips packages disagree: $a / $b" >&2
        exit 1
    fi
}

build_tcltk
fetch_vips

# --- the program ----------------------------------------------------------
cmake -S "$top" -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPAGROVO_TESTS=OFF \
    -DPAGROVO_TCLTK_DIR="$out/tcltk" -DPAGROVO_VIPS_DIR="$deps/vips-win32-x64/package" \
    -DPAGROVO_VIPS_DEV_DIR="$deps/vips-dev/package" "$@" >/dev/null
cmake --build "$out/build" -j"$jobs"

# --- the folder a user unzips ---------------------------------------------
pkg=$out/pagrovo-windows-x64
rm -rf "$pkg" && mkdir -p "$pkg/lib"
cp "$out/build/pagrovo.exe" "$pkg/"
$triple-strip "$pkg/pagrovo.exe"
cp "$out/tcltk/bin/tcl86.dll" "$out/tcltk/bin/tk86.dll" "$out/tcltk/bin/zlib1.dll" "$pkg/"
cp "$deps/vips-win32-x64/package/lib/libvips-42.dll" "$pkg/"
# Tcl's and Tk's script libraries; tcl8 holds the modules Tk's dialogs use.
cp -r "$out/tcltk/lib/tcl8.6" "$out/tcltk/lib/tk8.6" "$out/tcltk/lib/tcl8" "$pkg/lib/"
rm -rf "$pkg/lib/tk8.6/demos" "$pkg/lib/tk8.6/images"
rm -f "$out/pagrovo-windows-x64.zip"
(cd "$out" && zip -qr -9 pagrovo-windows-x64.zip pagrovo-windows-x64)
echo "Windows folder: $pkg ($(du -sh "$pkg" | cut -f1), zip $(du -h "$out/pagrovo-windows-x64.zip" | cut -f1))"
