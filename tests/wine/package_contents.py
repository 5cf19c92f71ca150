#!/usr/bin/env python3
"""The zip a user unzips holds what the program loads and the licences of
it, nothing else: its list is checked against the files the program needs
(the program, its DLLs, Tcl's and Tk's script libraries as built into
out-win/tcltk, less what nothing loads), every DLL in it is imported by the
program or another of its DLLs, and every DLL they import that is not in it
is one of Windows' own (in the Wine prefix's system32).

Environment: WINEPREFIX (a ready prefix). Prints the zip's size.
"""
import glob
import os
import subprocess
import sys
import tempfile
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(TOP, "out-win")
ZIP = os.path.join(OUT, "pagrovo-windows-x64.zip")
LIB = os.path.join(OUT, "tcltk", "lib")
FOLDER = "pagrovo-windows-x64/"

PROGRAM = {"pagrovo.exe", "tcl86.dll", "tk86.dll", "zlib1.dll", "libvips-42.dll"}
LICENSES = {"README.txt", "tcl.txt", "tk.txt", "zlib.txt", "libvips-README.md",
            "libvips-versions.json", "LGPL-2.1.txt", "LGPL-3.txt", "GPL-3.txt", "MPL-2.0.txt",
            "mingw-w64.txt", "gcc-runtime.txt"}

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def built(pattern):
    """Files of the Tcl/Tk build, as the folder names them under lib/."""
    return {"lib/" + os.path.relpath(p, LIB) for p in glob.glob(os.path.join(LIB, pattern))}


def needed():
    want = set(PROGRAM) | {"licenses/" + n for n in LICENSES}
    # Tcl: the scripts its start and auto-load read, and every encoding (the
    # system's code page may be any); the clock's script only clock format,
    # scan and add read, and nothing calls them.
    want |= built("tcl8.6/*.tcl") - {"lib/tcl8.6/clock.tcl"}
    want |= built("tcl8.6/tclIndex") | built("tcl8.6/encoding/*.enc")
    # Tk: its scripts, ttk's, and the message catalogues tk.tcl loads with msgcat.
    want |= built("tk8.6/*.tcl") | built("tk8.6/tclIndex") | built("tk8.6/ttk/*.tcl")
    want |= built("tk8.6/msgs/*.msg") | built("tcl8/8.5/msgcat-*.tm")
    return want


def imports(path):
    r = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True,
                       check=True)
    return {line.split(":", 1)[1].strip().lower() for line in r.stdout.splitlines()
            if line.strip().startswith("DLL Name:")}


def resources(path):
    r = subprocess.run(["x86_64-w64-mingw32-objdump", "-s", "-j", ".rsrc", path],
                       capture_output=True, text=True, check=True)
    return [line for line in r.stdout.splitlines() if line.startswith(" ")]


def main():
    with zipfile.ZipFile(ZIP) as z:
        entries = [n for n in z.namelist() if not n.endswith("/")]
        check(all(n.startswith(FOLDER) for n in entries), "everything is inside " + FOLDER)
        names = {n[len(FOLDER):] for n in entries}
        want = needed()
        check(len(want) > 100 and "lib/tcl8.6/init.tcl" in want and "lib/tk8.6/tk.tcl" in want,
              "the Tcl/Tk build is there to compare with (%d files)" % len(want))
        extra, missing = sorted(names - want), sorted(want - names)
        check(not extra, "nothing left over: %s" % (extra or "none"))
        check(not missing, "nothing missing: %s" % (missing or "none"))
        for n in sorted(LICENSES):
            info = z.getinfo(FOLDER + "licenses/" + n) if FOLDER + "licenses/" + n in entries else None
            check(info is not None and info.file_size > 200, "licenses/%s has a text" % n)

        # The DLLs: each one shipped is used, each one used is shipped or Windows' own.
        system32 = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32")
        shipped = {n.lower() for n in names if n.endswith(".dll")}
        with tempfile.TemporaryDirectory() as tmp:
            used = set()
            for n in sorted(PROGRAM & names):
                z.extract(FOLDER + n, tmp)
                got = imports(os.path.join(tmp, FOLDER + n))
                print("%s imports %s" % (n, " ".join(sorted(got))), flush=True)
                used |= got
            # The unit tests read the built program's resources; the shipped
            # (stripped) one must carry the same.
            shipped_exe = os.path.join(tmp, FOLDER + "pagrovo.exe")
            check(os.path.exists(shipped_exe) and
                  resources(shipped_exe) == resources(os.path.join(OUT, "build", "pagrovo.exe")),
                  "the shipped pagrovo.exe carries the built one's resources")
        check(shipped <= used, "every DLL shipped is imported: %s" % sorted(shipped - used))
        foreign = sorted(d for d in used - shipped if not os.path.exists(os.path.join(system32, d))
                         and not d.startswith("api-ms-win-"))
        check(not foreign, "every other DLL is Windows' own: %s" % (foreign or "yes"))

    size = os.path.getsize(ZIP)
    print("zip: %d bytes (%.1f MiB), %d files" % (size, size / 2**20, len(entries)), flush=True)
    print("folder contents: %d failed" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
