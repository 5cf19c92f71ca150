"""The folder scan's per-file steps in Python/tkinter, for comparison.

A worker thread walks the tree; per file it prints the path and sets the
progress label through tkinter (which hands the call to the interface thread
and waits), then tests the name. At the end it closes the window and appends
the hits to a list variable. Only the walk is timed, not the start-up.

With "textvariable" as third argument the label shows a StringVar and the
worker sets the variable instead, the cheaper update for Tk.

usage: scan_compare.py TREE RESULT_FILE [textvariable]
"""
import os
import sys
import threading
import time
import tkinter as tk
from tkinter import ttk

tree, result_file = sys.argv[1], sys.argv[2]
use_variable = sys.argv[3:] == ["textvariable"]
root = tk.Tk()
found_list = tk.Variable(root, value=[])
window = tk.Toplevel(root)
window.title("搜索模式")
window.geometry("400x150")
window.columnconfigure(0, weight=1)
window.rowconfigure(1, weight=1)
status = tk.StringVar(root, value="等待中....")
if use_variable:
    label = tk.Label(window, textvariable=status, font=("Arial", 10), anchor="center")
else:
    label = tk.Label(window, text="等待中....", font=("Arial", 10), anchor="center")
label.grid(row=0, column=0)
progress = ttk.Progressbar(window, length=350, mode="determinate")
progress.grid(row=1, column=0, pady=20)
filters = ["book"]


def work():
    progress.start(5)
    start = time.perf_counter()
    found = []
    count = 0
    for folder, _dirs, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            count += 1
            try:
                print(path)
                if use_variable:
                    status.set(path)
                else:
                    label.config(text=path)
            except Exception:
                continue
            base, ext = os.path.splitext(name)
            if base in filters and ext == ".exe":
                found.append(os.path.basename(folder) + ">" + path)
    window.destroy()
    found_list.set(list(found_list.get()) + found)
    elapsed = time.perf_counter() - start
    with open(result_file, "w") as out:
        out.write(f"{elapsed} {count} {len(found)}\n")
    root.after(0, root.destroy)


threading.Thread(target=work, daemon=True).start()
root.mainloop()
