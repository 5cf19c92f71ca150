#!/usr/bin/env python3
"""Edges of the Windows folder under Wine, beside the journey (whose helpers
it uses): a damaged window icon gives its box at start-up; a book that is no
program gives the system's text with the book in it; a quick search and
a cache of a tree deeper than MAX_PATH find and copy the book at its bottom,
with its real path, and nothing of the program's current folder.

Environment: WINEPREFIX (a ready prefix), JOURNEY_LANG as for journey.py.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey as j  # noqa: E402

LEVELS = 30


def box_text(title, env):
    r = subprocess.run([j.WINE, os.path.join(j.BUILD, "box_text.exe"), title], env=env,
                       capture_output=True, timeout=60)
    return r.stdout.decode("utf-8", "replace").strip()


def read_box(title, env, want, name):
    """The box with the title shows with text beginning with want; its
    button pressed."""
    w = j.shown(title)
    if not w:
        return
    text = j.wait_until(lambda: box_text(title, env), 10)
    j.check(text.startswith(want), "box %s says %r: %r" % (title, want, text))
    j.shot(w, name)
    j.key(w, "Return")
    j.check(bool(j.gone(w)), "box " + title + " closes")
    return text


def start_program(start_dir, env):
    out = open(os.path.join(start_dir, "..", os.path.basename(start_dir) + "-stdout.txt"), "wb")
    prog = j.start([j.WINE, os.path.join(j.PKG, "pagrovo.exe")], "pagrovo.exe", cwd=start_dir,
                   env=env, stdout=out, stderr=subprocess.DEVNULL)
    return prog, out.name


def end_program(prog, main):
    j.key(main, "alt+F4")
    try:
        code = prog.wait(timeout=30)
    except subprocess.TimeoutExpired:
        code = None
    j.check(code == 0, "exit code 0 (got %r)" % (code,))


def damaged_icon(l, env, top):
    """A damaged icon, and a book in config.ini that is not a program."""
    start_dir = os.path.join(top, "damaged icon")
    assets = os.path.join(start_dir, "assets")
    not_a_program = os.path.join(top, "not a program.exe")
    with open(not_a_program, "wb") as f:
        f.write(b"just some text\r\n")
    os.makedirs(start_dir)
    with open(os.path.join(start_dir, "config.ini"), "wb") as f:
        f.write(j.default_config() + ("\r\nAdd>{Text Book}~{%s}" % j.win_path(not_a_program))
                .encode("utf-8"))
    shutil.copytree(os.path.join(j.TOP, "src", "embedded", "pictures"), assets)
    ico = os.path.join(assets, "quenmark.ico")
    with open(ico, "rb") as f:
        head = f.read(300)
    with open(ico, "wb") as f:
        f.write(head)
    prog, _ = start_program(start_dir, env)
    text = read_box("錯誤", env, "預設ico文件遺失。 ", "damaged_icon_box")
    j.check(bool(text) and "quenmark.ico" in text, "the box names the icon")
    main = j.shown(j.MAIN_TITLE)
    if not main or not j.drawn(main, l["about_button"], "85E2FF"):
        return
    j.shot(main, "main_window_damaged_icon")
    j.click(main, l["open_button"])
    ob = j.shown("OpenBook")
    if ob:
        j.click(ob, l["open_row0"])
        j.click(ob, l["open_start"])
        text = read_box("錯誤", env, "無法開啟電子書 Text Book", "not_a_program_box") or ""
        j.check("%1" not in text and j.win_path(not_a_program) in text,
                "the system's text names the book: %r" % (text,))
        j.close(ob)
    end_program(prog, main)


def deep_tree(l, env, top):
    start_dir = os.path.join(top, "start")
    os.makedirs(start_dir)
    tree = os.path.join(top, "deep")
    at, rels = tree, []
    for i in range(1, LEVELS + 1):
        at = os.path.join(at, "level_%02d_abcdefghijklmnopq" % i)
        os.makedirs(at)
        with open(os.path.join(at, "note.txt"), "wb") as f:
            f.write(b"note %d\n" % i)
        rels.append(os.path.relpath(os.path.join(at, "note.txt"), tree))
    book = os.path.join(at, "book.exe")
    with open(book, "wb") as f:
        f.write(b"MZ deep book\n")
    rels.append(os.path.relpath(book, tree))
    j.check(len(j.win_path(book)) > 3 * 260, "the book lies %d characters deep"
            % len(j.win_path(book)))

    prog, notes_file = start_program(start_dir, env)
    main = j.shown(j.MAIN_TITLE)
    if not main or not j.drawn(main, l["about_button"], "85E2FF"):
        return
    # A book in the program's current folder (assets, after the extraction):
    # a walk that lists that folder in place of a deep one would find it.
    with open(os.path.join(start_dir, "assets", "book.exe"), "wb") as f:
        f.write(b"MZ not in the tree\n")
    config = os.path.join(start_dir, "config.ini")
    fresh = j.default_config()
    j.wait_until(lambda: j.slurp(config) == fresh, 20)

    before = j.visible_windows()
    j.click(main, l["search_button"])
    j.choose_folder(before, tree, "deep_chooser_search")
    search = j.shown("快速搜索")
    if search and j.drawn(search, l["search_start"], "FCF003"):
        j.click(search, l["search_entry"])
        j.type_text(search, "book")
        j.key(search, "Return")
        j.click(search, l["search_start"])
        progress = j.shown("搜索模式")
        if progress:
            j.check(bool(j.gone(progress, 120)), "the search ends")
        j.click(search, l["search_add"])
        j.dismiss("資訊", "deep_refreshed_box")
        j.dismiss("資訊", "deep_all_added_box")
        row = "\r\nAdd>{level_%02d_abcdefghijklmnopq}~{%s}" % (
            LEVELS, j.win_path(book).replace("\\", "/"))
        j.check(j.wait_until(lambda: j.slurp(config) == fresh + row.encode("utf-8"), 10),
                "config.ini holds the deep book alone: %r" % ((j.slurp(config) or b"")[-300:],))
        j.close(search)

    before = j.visible_windows()
    j.click(main, l["cache_button"])
    j.choose_folder(before, tree, "deep_chooser_cache")
    cache = j.shown("緩存電子書檔案")
    if cache and j.drawn(cache, l["cache_start"], "FCF003"):
        j.click(cache, l["cache_start"])
        read_box("資訊", env, "緩存成功!", "deep_cached_box")
        j.check(bool(j.gone(cache)), "the cache window closes")
    copy = os.path.join(start_dir, "cache", "deep")
    j.check(j.slurp(os.path.join(copy, rels[-1])) == b"MZ deep book\n", "the deep book copied")
    j.check(all(j.slurp(os.path.join(copy, r)) is not None for r in rels), "every note copied")
    j.check(not os.path.exists(os.path.join(start_dir, "assets", "logs")), "nothing logged")

    end_program(prog, main)
    # The scan's notes: exactly the tree's files, each once, as joined.
    chosen = j.win_path(tree).replace("\\", "/")
    want = sorted(chosen + "\\" + r.replace("/", "\\") for r in rels)
    notes = (j.slurp(notes_file) or b"").decode("utf-8", "replace").replace("\r\n", "\n")
    scanned = sorted(n for n in notes.split("\n") if n.startswith(chosen))
    j.check(scanned == want, "the scan examined exactly the tree's files: %d of %d"
            % (len(scanned), len(want)))


def edges():
    shutil.rmtree(j.SHOTS, ignore_errors=True)
    j.start_x()
    env = dict(os.environ, LANG=j.LANG, LC_ALL=j.LANG, WINEDEBUG="-all",
               WINEPATH=j.win_path(j.PKG), TCL_LIBRARY=j.win_path(j.PKG + "/lib/tcl8.6"))
    # The layout the edges click in is 96 dpi's, whatever a step before left.
    j.set_dpi(env, 96)
    l, _ = j.probe(env, 96)
    prog_env = {k: v for k, v in env.items() if k not in ("WINEPATH", "TCL_LIBRARY")}
    top = tempfile.mkdtemp(prefix="pagrovo-wine-edges-")
    damaged_icon(l, prog_env, top)
    deep_tree(l, prog_env, top)
    shutil.rmtree(top, ignore_errors=True)


def main():
    j.SHOTS = os.path.join(j.OUT, "edge-screenshots", j.CODE_PAGE)
    # A watchdog: the whole run ends in time, whatever hangs.
    signal.signal(signal.SIGALRM, lambda *a: (_ for _ in ()).throw(TimeoutError("edges")))
    signal.alarm(400)
    try:
        edges()
    except Exception as e:  # noqa: BLE001 - any failure fails the run
        j.failures.append("edges stopped: %r" % (e,))
        print("FAIL edges stopped: %r" % (e,), flush=True)
    finally:
        signal.alarm(0)
        j.stop_started()
    print("edges (code page %s): %d failed" % (j.CODE_PAGE, len(j.failures)), flush=True)
    return 1 if j.failures else 0


if __name__ == "__main__":
    sys.exit(main())
