# Sourced: a Wine prefix of the project's own for running the Windows folder,
# and helpers around it. Uses /usr/lib/wine/wine64 directly (/usr/bin/wine
# stops to ask for the 32-bit Wine).
wine64=/usr/lib/wine/wine64
wine_env_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# wine_prefix DIR: makes DIR a ready prefix unless it is one already.
wine_prefix() {
    local dir=$1
    export WINEPREFIX=$dir WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
    [[ -f $dir/.pagrovo-ready ]] && return 0
    rm -rf "$dir" && mkdir -p "$dir"
    timeout 180 "$wine64" wineboot -i >"$dir/wineboot.log" 2>&1
    # libvips imports ProcessPrng, which Wine 8 lacks: a stand-in for this
    # prefix only (Windows has the real one; it never goes into the package).
    x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -shared -o "$dir/drive_c/windows/system32/bcryptprimitives.dll" \
        "$wine_env_dir/bcryptprimitives.c" "$wine_env_dir/bcryptprimitives.def" -ladvapi32
    # Chinese in Wine's own dialogs (folder chooser, message boxes) instead of boxes.
    local link='wqy-microhei.ttc,WenQuanYi Micro Hei'
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
    for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
        timeout 60 "$wine64" reg add "$key" /v "$face" /t REG_MULTI_SZ /d "$link" /f >/dev/null 2>&1
    done
    # Message boxes draw in the message font, which no link reaches: it
    # names the WenQuanYi face itself (a LOGFONTW, 12 pixels, normal weight).
    local logfont
    logfont=$(python3 -c 'import struct; print((struct.pack("<5i8B", -12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0)
        + "WenQuanYi Micro Hei".encode("utf-16-le").ljust(64, b"\0")).hex())')
    timeout 60 "$wine64" reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v MessageFont \
        /t REG_BINARY /d "$logfont" /f >/dev/null 2>&1
    wine_wait_server
    touch "$dir/.pagrovo-ready"
}

# The prefix's Wine server writes everything to disk and ends.
wine_wait_server() {
    timeout 60 /usr/lib/wine/wineserver -w || true
}

wine_stop_server() {
    timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true
}
