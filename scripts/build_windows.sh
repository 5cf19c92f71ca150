#!/usr/bin/env bash
# Cross-builds the Windows folder out-win/pagrovo-windows-x64/ (and its zip)
# with mingw-w64: Tcl/Tk from Debian's source packages, built once and kept in
# out-win/tcltk; libvips from its prebuilt Windows DLL. Extra arguments go to
# CMake (for example -DPAGROVO_TESTS=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/out-win
deps=$out/deps
jobs=${JOBS:-$(nproc)}
tcltk_version=8.6.13
# The two libvips packages must carry the same libvips; their DLL is shipped,
# so the tarballs are checked against these (the registry's sha512, in hex).
vips_pkg_version=1.3.3
declare -A vips_sha512=(
    [win32-x64]=f9f89f5151635120c6d09f46538a061d5cb65e4ccf42be21a34232586aa7f545708b4f3bccc8e2abcbe49d58e0d3d7326e382b556b05b1a8d42427b85a67f484
    [dev]=b321e14ac6c15949f149ec3e0a3db8e790f0969e056da4fe3ceb2945bf0a11fa918ad6dfcc353e0dcd3cb4a0d78e1a90346ae241e3aad0c3627c5c9d1e3f1708
)
triple=x86_64-w64-mingw32

bash "$top/scripts/setup.sh" "$top/scripts/packages-windows.txt" --no-install-recommends
command -v npm >/dev/null || bash "$top/scripts/setup.sh" <(echo npm)
mkdir -p "$deps"

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# step LOG WHAT COMMAND...: runs COMMAND with its output in LOG; a failure
# names the step and its log and shows the log's end.
step() {
    local log=$1 what=$2
    shift 2
    mkdir -p "$(dirname "$log")"
    if ! "$@" >"$log" 2>&1; then
        echo "build_windows.sh: $what failed; its log: $log" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
}

# --- Tcl/Tk sources, from the same suite as the installed system ----------
add_deb_src() {
    local list=/etc/apt/sources.list.d/pagrovo-deb-src.sources
    echo "build_windows.sh: apt-get source needs deb-src entries; adding the system's own package sources as such to $list"
    {
        for f in /etc/apt/sources.list.d/*.sources; do
            [[ -f $f && $f != "$list" ]] || continue
            sed -n '/^Types:/s/.*/Types: deb-src/p; /^Types:/!p' "$f"
            echo
        done
    } | as_root tee "$list" >/dev/null
    if [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
        echo "build_windows.sh: and the deb lines of /etc/apt/sources.list to /etc/apt/sources.list.d/pagrovo-deb-src.list"
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            as_root tee /etc/apt/sources.list.d/pagrovo-deb-src.list >/dev/null
    fi
    step "$deps/apt-get-update.log" "apt-get update" as_root apt-get update
}

fetch_tcltk_sources() {
    [[ -d $deps/src/tcl8.6 && -d $deps/src/tk8.6 ]] && return
    apt-get source --print-uris tcl8.6 >/dev/null 2>&1 || add_deb_src
    rm -rf "$deps/src" && mkdir -p "$deps/src"
    (cd "$deps/src" && step "$deps/apt-get-source.log" "apt-get source tcl8.6 tk8.6" \
        apt-get source tcl8.6 tk8.6)
    (cd "$deps/src" && mv tcl8.6-*/ tcl8.6 && mv tk8.6-*/ tk8.6)
}

# The sources must be the version the build is made for.
check_tcltk_version() {
    local name got
    for name in tcl tk; do
        got=$(sed -n 's/^#define[[:space:]]*'"${name^^}"'_PATCH_LEVEL[[:space:]]*"\(.*\)"/\1/p' \
            "$deps/src/${name}8.6/generic/$name.h")
        if [[ $got != "$tcltk_version" ]]; then
            echo "build_windows.sh: apt-get source gave ${name^} ${got:-of no known version}, not $tcltk_version" >&2
            [[ -f $deps/apt-get-source.log ]] && cat "$deps/apt-get-source.log" >&2
            echo "build_windows.sh: (the sources are in $deps/src; remove it to fetch again)" >&2
            exit 1
        fi
    done
}

# --- Tcl/Tk for Windows, built once per version and options ---------------
build_tcltk() {
    local stamp=$out/tcltk/.built
    local common=(--host=$triple --enable-64bit --enable-shared --enable-threads --prefix="$out/tcltk")
    local key="tcl/tk $tcltk_version ${common[*]} $($triple-gcc-posix -dumpversion)"
    [[ -f $stamp && $(<"$stamp") == "$key" ]] && return
    fetch_tcltk_sources
    check_tcltk_version
    local zdir=$deps/src/tcl8.6/compat/zlib/win64 znotice=$deps/src/tcl8.6/compat/zlib/README
    if [[ ! -f $zdir/zlib1.dll ]]; then
        # Some source tarballs lack the prebuilt zlib the shared build links.
        mkdir -p "$zdir"
        cp /usr/$triple/lib/libz.dll.a "$zdir/"
        cp "$(dpkg -L libz-mingw-w64 libz-mingw-w64-dev 2>/dev/null | grep -m1 '/zlib1.dll$')" "$zdir/"
        znotice=/usr/share/doc/libz-mingw-w64/copyright
    fi
    rm -rf "$out/tcltk" "$out/tcltk-build"
    mkdir -p "$out/tcltk-build/tcl" "$out/tcltk-build/tk"
    echo "building Tcl/Tk $tcltk_version for Windows (once; logs in $out/tcltk-build)"
    local b=$out/tcltk-build
    (cd "$b/tcl" && step "$b/tcl/configure.log" "Tcl's configure" "$deps/src/tcl8.6/win/configure" "${common[@]}" &&
        step "$b/tcl/make.log" "Tcl's make" make -j"$jobs" &&
        step "$b/tcl/install.log" "Tcl's make install" make install)
    (cd "$b/tk" && step "$b/tk/configure.log" "Tk's configure" "$deps/src/tk8.6/win/configure" "${common[@]}" \
        --with-tcl="$b/tcl" &&
        step "$b/tk/make.log" "Tk's make" make -j"$jobs" &&
        step "$b/tk/install.log" "Tk's make install" make install)
    # The licence of the zlib DLL that went in, for the folder's notices.
    cp "$znotice" "$out/tcltk/zlib-notice.txt"
    echo "$key" >"$stamp"
}

# --- libvips: the prebuilt DLL and the matching headers -------------------
fetch_vips() {
    local name dir tgz got
    for name in win32-x64 dev; do
        dir=$deps/vips-$name
        tgz=$deps/img-sharp-libvips-$name-$vips_pkg_version.tgz
        if [[ ! -f $tgz ]]; then
            (cd "$deps" && step "$deps/npm-pack-$name.log" "npm pack @img/sharp-libvips-$name@$vips_pkg_version" \
                npm pack "@img/sharp-libvips-$name@$vips_pkg_version")
        fi
        got=$(sha512sum "$tgz" | cut -d" " -f1)
        if [[ $got != "${vips_sha512[$name]}" ]]; then
            echo "build_windows.sh: $tgz has sha512 $got, not ${vips_sha512[$name]}; remove it to fetch again" >&2
            exit 1
        fi
        [[ -f $dir/package/versions.json && -f $dir/.sha512 && $(<"$dir/.sha512") == "$got" ]] && continue
        rm -rf "$dir" && mkdir -p "$dir" && tar xzf "$tgz" -C "$dir"
        echo "$got" >"$dir/.sha512"
    done
    local a b
    a=$(grep '"vips"' "$deps/vips-win32-x64/package/versions.json")
    b=$(grep '"vips"' "$deps/vips-dev/package/versions.json")
    if [[ $a != "$b" ]]; then
        echo "build_windows.sh: libvips packages disagree: $a / $b" >&2
        exit 1
    fi
}

build_tcltk
fetch_vips

# --- the program ----------------------------------------------------------
step "$out/cmake-configure.log" "CMake's configure" \
    cmake -S "$top" -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPAGROVO_TESTS=OFF \
    -DPAGROVO_TCLTK_DIR="$out/tcltk" -DPAGROVO_VIPS_DIR="$deps/vips-win32-x64/package" \
    -DPAGROVO_VIPS_DEV_DIR="$deps/vips-dev/package" "$@"
if ! cmake --build "$out/build" -j"$jobs" 2>&1 | tee "$out/cmake-build.log"; then
    echo "build_windows.sh: the program's build failed; its log: $out/cmake-build.log" >&2
    exit 1
fi

# --- the folder a user unzips ---------------------------------------------
# Only what the program loads: the program, its DLLs, Tcl's and Tk's script
# libraries (loaded on demand through tclIndex) with the encodings (any code
# page) and msgcat (tk.tcl loads Tk's message catalogues with it). Not the
# clock's script, time zones and formats (only clock format, scan and add
# read them; nothing calls them), the packages nothing requires (http, opt,
# platform, tcltest), Tk's demos, images and C source.
pkg=$out/pagrovo-windows-x64
lib=$out/tcltk/lib
rm -rf "$pkg" && mkdir -p "$pkg/lib/tcl8.6" "$pkg/lib/tk8.6" "$pkg/lib/tcl8/8.5" "$pkg/licenses"
cp "$out/build/pagrovo.exe" "$pkg/"
$triple-strip "$pkg/pagrovo.exe"
cp "$out/tcltk/bin/tcl86.dll" "$out/tcltk/bin/tk86.dll" "$out/tcltk/bin/zlib1.dll" "$pkg/"
cp "$deps/vips-win32-x64/package/lib/libvips-42.dll" "$pkg/"
cp "$lib"/tcl8.6/*.tcl "$lib/tcl8.6/tclIndex" "$pkg/lib/tcl8.6/"
rm "$pkg/lib/tcl8.6/clock.tcl"
cp -r "$lib/tcl8.6/encoding" "$pkg/lib/tcl8.6/"
cp "$lib"/tk8.6/*.tcl "$lib/tk8.6/tclIndex" "$pkg/lib/tk8.6/"
cp -r "$lib/tk8.6/ttk" "$lib/tk8.6/msgs" "$pkg/lib/tk8.6/"
cp "$lib"/tcl8/8.5/msgcat-*.tm "$pkg/lib/tcl8/8.5/"

# The licences of everything in the folder, from the packages the build took
# it from; licenses/README.txt says which file covers what.
lic=$pkg/licenses
cp "$top/scripts/windows-licenses.txt" "$lic/README.txt"
cp "$deps/src/tcl8.6/debian/copyright" "$lic/tcl.txt"
cp "$deps/src/tk8.6/debian/copyright" "$lic/tk.txt"
cp "$out/tcltk/zlib-notice.txt" "$lic/zlib.txt"
cp "$deps/vips-win32-x64/package/README.md" "$lic/libvips-README.md"
cp "$deps/vips-win32-x64/package/versions.json" "$lic/libvips-versions.json"
for l in LGPL-2.1 LGPL-3 GPL-3 MPL-2.0; do
    cp "/usr/share/common-licenses/$l" "$lic/$l.txt"
done
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$lic/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$lic/gcc-runtime.txt"

rm -f "$out/pagrovo-windows-x64.zip"
(cd "$out" && zip -qr -9 pagrovo-windows-x64.zip pagrovo-windows-x64)
echo "Windows folder: $pkg ($(du -sh "$pkg" | cut -f1), zip $(du -h "$out/pagrovo-windows-x64.zip" | cut -f1))"
