#!/usr/bin/env python3
"""The Windows folder as a user meets it, under Wine: pagrovo.exe started in
an empty folder with a Chinese name on an Xvfb of its own with openbox,
driven by xdotool clicks, typed keys and pasted Chinese text; config.ini,
the marker book's record, the cache tree and the log checked byte for byte;
every window photographed into out-win/journey-screenshots.

Where to click comes from tests/wine/layout_probe.exe, which builds the same
windows under the same Wine. Every wait polls with a deadline; only the
processes started here are ended, by their id.

Environment: WINEPREFIX (a ready prefix), JOURNEY_LANG (en_US.UTF-8 gives
code page 1252, zh_TW.UTF-8 code page 950), JOURNEY_DPI (the screen's DPI,
set in the prefix; 96 unless given).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(TOP, "out-win")
PKG = os.path.join(OUT, "pagrovo-windows-x64")
BUILD = os.path.join(OUT, "build", "tests", "wine")
WINE = "/usr/lib/wine/wine64"
LANG = os.environ.get("JOURNEY_LANG", "en_US.UTF-8")
CODE_PAGE = "950" if LANG.startswith("zh_TW") else "1252"
DPI = int(os.environ.get("JOURNEY_DPI", "96"))
SHOTS = os.path.join(OUT, "journey-screenshots", CODE_PAGE + ("" if DPI == 96 else "-%ddpi" % DPI))
MAIN_TITLE = "Pagrovo>第二代"

failures = []
started = []  # (Popen, name) of everything started here


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def win_path(p):
    return "Z:" + p.replace("/", "\\")


def slurp(p):
    try:
        with open(p, "rb") as f:
            return f.read()
    except OSError:
        return None


def start(args, name, **kw):
    p = subprocess.Popen(args, **kw)
    started.append((p, name))
    return p


def wait_until(test, limit, step=0.05):
    end = time.monotonic() + limit
    while True:
        got = test()
        if got or time.monotonic() > end:
            return got
        time.sleep(step)


# --- the X server, the window manager and the clipboard holder -------------
def start_x():
    r, w = os.pipe()
    xvfb = start(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                 "Xvfb", pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    end = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < end:
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        raise SystemExit("no X server")
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    start(["openbox", "--sm-disable"], "openbox", stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    return xvfb


holder = None


HOLDER = r"""
import sys, tkinter
r = tkinter.Tk()
r.withdraw()
r.clipboard_clear()
r.clipboard_append(sys.argv[1])
r.update()
print("ready", flush=True)
r.mainloop()
"""


def clipboard(text):
    """Holds text as the X clipboard in a process of its own, which answers
    Wine's requests for it at any time; the previous holder ends."""
    global holder
    if holder is not None:
        holder.terminate()
        holder.wait(timeout=10)
    holder = start([sys.executable, "-c", HOLDER, text], "clipboard", stdout=subprocess.PIPE,
                   stderr=subprocess.DEVNULL)
    holder.stdout.readline()


# --- xdotool ---------------------------------------------------------------
def xdo(*args):
    # Searches print what they found even when a window vanished meanwhile
    # (and xdotool then fails on it), so the output counts either way.
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    return r.stdout.strip()


def windows_titled(title):
    out = xdo("search", "--onlyvisible", "--name", "^" + re.escape(title) + "$")
    return [w for w in (out or "").split()]


def visible_windows():
    out = xdo("search", "--onlyvisible", "--name", ".")
    return set((out or "").split())


def shown(title, limit=30, exclude=()):
    got = wait_until(lambda: [w for w in windows_titled(title) if w not in exclude], limit)
    check(bool(got), "window " + title + " shows")
    return got[-1] if got else None


def gone(w, limit=20):
    return wait_until(lambda: w not in visible_windows(), limit)


def activate(w):
    # Only when it is not active already: taking the focus away and back
    # loses the widget that has it inside the window.
    if xdo("getactivewindow") != w:
        xdo("windowactivate", "--sync", w)
        xdo("windowfocus", "--sync", w)


def click(w, spot):
    activate(w)
    # Relative to the window itself: its position as xdotool reports it
    # counts the window manager's frame twice.
    xdo("mousemove", "--window", w, "--sync", str(spot[0]), str(spot[1]))
    xdo("click", "1")


def key(w, *keys):
    activate(w)
    xdo("key", "--clearmodifiers", *keys)


def type_text(w, text):
    activate(w)
    xdo("type", "--delay", "30", text)


def clear_box(w, spot):
    """Whatever the text box holds goes: select all, delete."""
    click(w, spot)
    key(w, "ctrl+slash")
    key(w, "Delete")


def color_at(w, spot):
    r = subprocess.run(["import", "-window", w, "-crop", "1x1+%d+%d" % spot, "-depth", "8",
                        "txt:-"], capture_output=True, text=True, timeout=30)
    m = re.search(r"srgb\((\d+),(\d+),(\d+)\)", r.stdout)
    return "%02X%02X%02X" % tuple(int(v) for v in m.groups()) if m else None


def drawn(w, spot, color, limit=20):
    """Waits until the button at spot shows in its colour, looked at above
    its caption."""
    above = (spot[0], spot[1] - 12)
    return check(bool(wait_until(lambda: color_at(w, above) == color, limit)),
                 "the widget at %r is drawn" % (spot,))


def paste(w, text):
    """Chinese text cannot be typed through xdotool: pasted from the clipboard."""
    clipboard(text)
    activate(w)
    xdo("key", "--clearmodifiers", "ctrl+v")


def shot(w, name):
    os.makedirs(SHOTS, exist_ok=True)
    shot.count += 1
    xdo("mousemove", "1599", "999")
    subprocess.run(["import", "-window", w, os.path.join(SHOTS, "%02d_%s.png" % (shot.count, name))],
                   timeout=30, capture_output=True)


shot.count = 0


def active_is(w, limit=10):
    return bool(wait_until(lambda: xdo("getactivewindow") == w, limit, step=0.1))


def close(w):
    """alt+F4 as a user presses it: the window manager closes the window it
    holds active, so the key waits until that is w. Under load the key is at
    times lost on its way (the window stays, active, with nothing to show for
    it); like a user, the journey presses once more, and says so. A window
    that ignores both presses fails."""
    activate(w)
    if not check(active_is(w), "window is active before alt+F4"):
        return False
    xdo("key", "--clearmodifiers", "alt+F4")
    if gone(w, 30):
        return check(True, "window closes")
    print("note: window %s still there after alt+F4 (active: %s); pressed again" %
          (w, xdo("getactivewindow")), flush=True)
    activate(w)
    if active_is(w):
        xdo("key", "--clearmodifiers", "alt+F4")
    return check(bool(gone(w, 30)), "window closes (active: %s)" % xdo("getactivewindow"))


def dismiss(title, name, exclude=()):
    w = shown(title, exclude=exclude)
    if not w:
        return
    shot(w, name)
    key(w, "Return")
    check(bool(gone(w)), "box " + title + " closes")


def choose_folder(before, folder, name):
    """The native folder chooser: the folder typed into its name box."""
    ours = (MAIN_TITLE, "緩存電子書檔案", "快速搜索", "")

    def chooser():
        return [w for w in visible_windows() - before if xdo("getwindowname", w) not in ours]

    new = wait_until(chooser, 30)
    if not check(bool(new), "the folder chooser shows"):
        return
    w = new[0]
    activate(w)
    type_text(w, win_path(folder))
    shot(w, name)
    key(w, "Return")
    if not wait_until(lambda: w not in visible_windows(), 3):
        key(w, "Return")
    check(bool(gone(w)), "the folder chooser closes")


# --- the journey -------------------------------------------------------------
def default_config():
    src = open(os.path.join(TOP, "src", "app", "default_config.cpp"), encoding="utf-8").read()
    body = src[src.index("const std::string data ="):]
    body = body[:body.index(";")]
    text = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', body))
    text = text.replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")
    return text.replace("\n", "\r\n").encode("utf-8")


def probe(env, dpi):
    scratch = tempfile.mkdtemp(prefix="pagrovo-probe-")
    r = subprocess.run([WINE, os.path.join(BUILD, "layout_probe.exe")], cwd=scratch, env=env,
                       capture_output=True, timeout=120)
    shutil.rmtree(scratch, ignore_errors=True)
    spots = {}
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1].lstrip("-").isdigit():
            spots[parts[0]] = (int(parts[1]), int(parts[2]))
    if "done" not in r.stdout.decode("utf-8", "replace"):
        raise SystemExit("layout probe failed: " + r.stderr.decode("utf-8", "replace"))
    # Wine 8 gives every program the screen's DPI, whatever its manifest says
    # (awareness 2, system), and Tk scales its fonts to it: pixels per point
    # = DPI / 72.
    said = {}
    for parts in (line.split() for line in r.stdout.decode("utf-8", "replace").splitlines()):
        if len(parts) == 2:
            said[parts[0]] = parts[1]
        elif len(parts) == 3 and parts[0] == "cut":
            said["cut " + parts[1]] = parts[2]
    print("probe at %d dpi: %r" % (dpi, {k: said.get(k) for k in ("dpi", "awareness", "scaling")}),
          flush=True)
    check(said.get("dpi") == str(dpi) and abs(float(said.get("scaling", "0")) - dpi / 72) < 0.01,
          "Tk scales to the screen's %d dpi" % dpi)
    return spots, said


def set_dpi(env, dpi):
    subprocess.run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                    "REG_DWORD", "/d", str(dpi), "/f"], env=env, capture_output=True, timeout=60)


def journey():
    shutil.rmtree(SHOTS, ignore_errors=True)
    start_x()
    env = dict(os.environ, LANG=LANG, LC_ALL=LANG, WINEDEBUG="-all",
               WINEPATH=win_path(PKG), TCL_LIBRARY=win_path(PKG + "/lib/tcl8.6"))
    set_dpi(env, 96)
    l, said = probe(env, 96)
    if DPI != 96:
        # What a DPI-aware program meets: Tk 8.6 scales its fonts to the DPI
        # but not the pixel sizes the windows are built with, so widgets move
        # and are cut off. Hence the manifest's "unaware", with which Windows
        # scales each window whole; Wine cannot show that, so the journey
        # itself runs at 96 dpi only.
        set_dpi(env, DPI)
        at, said_at = probe(env, DPI)
        set_dpi(env, 96)
        moved = sorted(k for k in l if l[k] != at.get(k))
        print("at %d dpi, moved: %s" % (DPI, " ".join(moved)), flush=True)
        for window in ("main", "edit_book", "quick_search", "about"):
            print("cut off in %s: %s at 96 dpi, %s at %d dpi" % (
                window, said["cut " + window], said_at["cut " + window], DPI), flush=True)
        check(bool(moved), "a DPI-aware Tk at %d dpi does not keep the layout of 96 dpi "
              "(if it did, the manifest could be DPI-aware)" % DPI)
        return
    prog_env = {k: v for k, v in env.items() if k not in ("WINEPATH", "TCL_LIBRARY")}

    top = tempfile.mkdtemp(prefix="pagrovo-wine-journey-")
    start_dir = os.path.join(top, "啟動 資料夾")
    os.makedirs(start_dir)
    books = os.path.join(top, "我的 書")
    os.makedirs(books)
    marker_book = os.path.join(books, "標記 之書.exe")
    shutil.copy(os.path.join(BUILD, "marker.exe"), marker_book)
    record = os.path.join(books, "marker-record.txt")
    second_book = os.path.join(top, "second book.exe")
    shelf = os.path.join(top, "shelf to cache")
    os.makedirs(os.path.join(shelf, "Book One"))
    os.makedirs(os.path.join(shelf, "Empty Part"))
    with open(os.path.join(shelf, "Book One", "book.exe"), "wb") as f:
        f.write(b"first book\n")
    with open(os.path.join(shelf, "notes.txt"), "wb") as f:
        f.write(b"notes\n")
    tree = os.path.join(top, "search tree")
    hits = [os.path.join(tree, "book.exe"), os.path.join(tree, "My Novel", "book.exe"),
            os.path.join(tree, "My Novel", "Part Two", "book.exe")]
    for f in hits + [os.path.join(tree, "My Novel", m) for m in ("ebook.exe", "book.txt")]:
        os.makedirs(os.path.dirname(f), exist_ok=True)
        with open(f, "wb") as fh:
            fh.write(b"MZ")
    # The browser Wine starts for ShellExecuteW: a script that notes the address.
    browsed = os.path.join(top, "browsed.txt")
    browser = os.path.join(top, "browser.sh")
    with open(browser, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s.tmp' && mv '%s.tmp' '%s'\n"
                % (browsed, browsed, browsed))
    os.chmod(browser, 0o755)
    subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers",
                    "/d", browser, "/f"], env=prog_env, capture_output=True, timeout=60)

    # A file another program holds open without sharing: its copy fails.
    locked = os.path.join(shelf, "locked.exe")
    with open(locked, "wb") as f:
        f.write(b"locked\n")
    ready, release = os.path.join(top, "locker-ready"), os.path.join(top, "locker-release")
    locker = start([WINE, os.path.join(BUILD, "locker.exe"), win_path(locked), win_path(ready),
                    win_path(release)], "locker.exe", env=prog_env)
    if not check(bool(wait_until(lambda: os.path.exists(ready), 30)), "the file is locked"):
        return

    out = open(os.path.join(top, "stdout.txt"), "wb")
    err = open(os.path.join(top, "stderr.txt"), "wb")
    t0 = time.monotonic()
    prog = start([WINE, os.path.join(PKG, "pagrovo.exe")], "pagrovo.exe", cwd=start_dir,
                 env=prog_env, stdout=out, stderr=err)
    main = shown(MAIN_TITLE)
    mapped = time.monotonic() - t0
    if not main or not drawn(main, l["about_button"], "85E2FF"):
        return
    ready = time.monotonic() - t0
    config = os.path.join(start_dir, "config.ini")
    fresh = default_config()
    check(wait_until(lambda: slurp(config) == fresh, 20), "config.ini is the default text, CR LF")
    print("start-up: main window mapped after %.2f s, drawn after %.2f s" % (mapped, ready),
          flush=True)
    check(slurp(os.path.join(start_dir, "build", "data.txt")) == b"", "build/data.txt empty")
    check(len(os.listdir(os.path.join(start_dir, "assets"))) == 17, "17 pictures extracted")

    # Two books, one with a Chinese name and path, through the add/remove window.
    click(main, l["add_button"])
    edit = shown("新增電子書")
    if edit:
        def add_book(name, path, enter):
            clear_box(edit, l["edit_name"])
            enter(edit, name)
            clear_box(edit, l["edit_path"])
            enter(edit, path)
            click(edit, l["edit_add"])
            dismiss("資訊", "added_box")
            dismiss("資訊", "refreshed_box")

        # xdotool cannot type Chinese: that book comes from the clipboard.
        add_book("標記之書", win_path(marker_book), paste)
        one = fresh + ("\r\nAdd>{標記之書}~{" + win_path(marker_book) + "}").encode("utf-8")
        check(wait_until(lambda: slurp(config) == one, 10), "config.ini holds the Chinese book")
        add_book("Second Book", win_path(second_book), type_text)
        two = one + ("\r\nAdd>{Second Book}~{" + win_path(second_book) + "}").encode("utf-8")
        check(wait_until(lambda: slurp(config) == two, 10),
              "config.ini holds both books: %r" % (slurp(config)[-200:],))
        shot(edit, "add_book_window")
        close(edit)

    # The Chinese book opened: started by CreateProcessW with the quoted path.
    click(main, l["open_button"])
    ob = shown("OpenBook")
    if ob:
        click(ob, l["open_row0"])
        click(ob, l["open_start"])
        want = ("cmdline=\"" + win_path(marker_book) + "\"\r\ncwd=" +
                win_path(os.path.join(start_dir, "assets")) + "\r\n").encode("utf-8")
        got = wait_until(lambda: slurp(record), 20)
        check(got == want, "the marker's record: %r" % (got,))
        shot(ob, "open_book_window")
        close(ob)

    # The browser button: the fixed address through ShellExecuteW.
    # Once in a while Wine's first browser start after another window closed
    # comes to nothing; a user would press again, and so does the journey.
    for press in range(2):
        click(main, l["browser_button"])
        if wait_until(lambda: slurp(browsed), 10):
            break
        print("note: no browser after press %d" % (press + 1), flush=True)
    check(slurp(browsed) == b"https://www.example.com/\n",
          "the browser got the address: %r" % (slurp(browsed),))

    # The quick search over the tree; its hits added, "\\" turned into "/".
    before = visible_windows()
    click(main, l["search_button"])
    choose_folder(before, tree, "folder_chooser_search")
    search = shown("快速搜索")
    if search and drawn(search, l["search_start"], "FCF003"):
        click(search, l["search_entry"])
        type_text(search, "book")
        key(search, "Return")
        click(search, l["search_start"])
        progress = shown("搜索模式")
        if progress:
            shot(progress, "search_progress_window")
            check(bool(gone(progress, 60)), "the search ends")
        shot(search, "quick_search_window")
        click(search, l["search_add"])
        dismiss("資訊", "refreshed_box")
        dismiss("資訊", "all_added_box")
        chosen = win_path(tree).replace("\\", "/")
        rows = "".join("\r\nAdd>{%s}~{%s}" % (name, chosen + rel) for name, rel in [
            ("search tree", "/book.exe"), ("My Novel", "/My Novel/book.exe"),
            ("Part Two", "/My Novel/Part Two/book.exe")])
        searched = two + rows.encode("utf-8")
        check(wait_until(lambda: slurp(config) == searched, 10),
              "config.ini holds the hits: %r" % (slurp(config)[-400:],))
        close(search)

    # The shelf cached; the locked file fails and is logged.
    before = visible_windows()
    click(main, l["cache_button"])
    choose_folder(before, shelf, "folder_chooser_cache")
    cache = shown("緩存電子書檔案")
    if cache and drawn(cache, l["cache_start"], "FCF003"):
        shot(cache, "cache_window")
        click(cache, l["cache_start"])
        dismiss("警告", "some_failed_box")
        dismiss("警告", "see_log_box")
        check(bool(gone(cache)), "the cache window closes")
    open(release, "wb").close()
    try:
        locker.wait(timeout=30)
    except subprocess.TimeoutExpired:
        pass
    copy = os.path.join(start_dir, "cache", "shelf to cache")
    check(slurp(os.path.join(copy, "Book One", "book.exe")) == b"first book\n", "book copied")
    check(slurp(os.path.join(copy, "notes.txt")) == b"notes\n", "notes copied")
    check(os.path.isdir(os.path.join(copy, "Empty Part")), "empty folder made")
    check(slurp(os.path.join(copy, "locked.exe")) in (None, b""), "the locked file not copied")
    log = slurp(os.path.join(start_dir, "assets", "logs", "error.txt")) or b""
    line = "無法移動檔案 " + win_path(shelf).replace("\\", "/") + "\\locked.exe 錯誤: "
    if CODE_PAGE == "1252":
        ok = log.startswith(b"\xef\xbb\xbf" + line.encode("utf-8"))
    else:
        ok = log.startswith(line.encode("big5"))
    check(ok and log.endswith(b"\r\n") and log.count(b"\r\n") == 1,
          "the log in code page %s: %r" % (CODE_PAGE, log))

    # The configuration reset from the settings window.
    click(main, l["settings_button"])
    settings = shown("設定")
    if settings:
        shot(settings, "settings_window")
        click(settings, l["settings_clean"])
        dismiss("資訊", "cleaned_box")
        check(wait_until(lambda: slurp(config) == fresh, 10), "config.ini reset")
        close(settings)

    click(main, l["about_button"])
    about = shown("關於")
    if about:
        shot(about, "about_window")
        close(about)

    shot(main, "main_window")
    key(main, "alt+F4")
    try:
        code = prog.wait(timeout=30)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "exit code 0 (got %r)" % (code,))
    # Standard output is in text mode on Windows: CR LF.
    notes = (slurp(out.name) or b"").decode("utf-8", "replace").replace("\r\n", "\n")
    for note in ["[info]正在建立配置檔案...\n", "[info]新增 標記之書 到配置檔案\n",
                 "拷貝" + win_path(shelf).replace("\\", "/") + "\\notes.txt...\n"]:
        check(notes.count(note) == 1, "note " + note.strip())
    check(notes.count(" 解壓完成!\n") == 17, "17 extraction notes")
    check("[err]" not in notes, "no [err] note (the dark title bar was set)")
    shutil.rmtree(top, ignore_errors=True)


def stop_started():
    """Ends what this run started, newest first, and nothing else."""
    for p, _name in reversed(started):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()


def main():
    # A watchdog: the whole journey ends in time, whatever hangs.
    signal.signal(signal.SIGALRM, lambda *a: (_ for _ in ()).throw(TimeoutError("journey")))
    signal.alarm(400)
    try:
        journey()
    except Exception as e:  # noqa: BLE001 - any failure fails the journey
        failures.append("journey stopped: %r" % (e,))
        print("FAIL journey stopped: %r" % (e,), flush=True)
    finally:
        signal.alarm(0)
        stop_started()
    print("journey (code page %s): %d failed" % (CODE_PAGE, len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
