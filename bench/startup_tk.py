#!/usr/bin/python3
"""The yardstick for start-up: a Tk window with the same seven pictures,
each opened, converted to RGBA and scaled with Lanczos by Pillow, and the
background picture, when one is named, the same way at 1280x750.

Usage: startup_tk.py [BACKGROUND]
Run in a folder that holds assets/; closes when its window is closed.
"""
import sys
import tkinter as tk

from PIL import Image, ImageTk


def picture(path, width, height):
    with Image.open(path) as im:
        return ImageTk.PhotoImage(im.convert("RGBA").resize((width, height), Image.LANCZOS))


def icon(name, size):
    return picture("assets/" + name, size, size)


root = tk.Tk()
root.title("Pagrovo>第二代")
root.geometry("1280x800")
root.grid_rowconfigure(0, weight=1, minsize=750)
root.grid_rowconfigure(1, weight=0, minsize=50)
root.grid_columnconfigure(0, weight=1, minsize=1280)
main_label = tk.Label(root, bg="#212121")
main_label.grid(row=0, column=0, sticky="nsew")
if len(sys.argv) > 1:
    main_label.image = picture(sys.argv[1], 1280, 750)
    main_label.configure(image=main_label.image)
icons = [
    icon("open_book.png", 100),
    icon("add_book.png", 100),
    icon("search_icon.png", 100),
    icon("beach_ball.png", 95),
    icon("download.png", 95),
]
for column, (image, text) in enumerate(
    zip(icons, ["OpenBook", "新增電子書", "快速搜索", "打開瀏覽器", "緩存電子書檔案"])
):
    tk.Button(main_label, image=image, text=text, compound="top", borderwidth=0,
              highlightthickness=0, bg="#212121", fg="white").grid(
        row=0, column=column, padx=40, pady=10)
tool_bar = tk.Label(root, bg="#000b45")
tool_bar.grid(row=1, column=0, sticky="nsew")
tk.Button(tool_bar, text="關於", padx=10, pady=10, bd=2, relief="groove",
          bg="#85e2ff", fg="black").pack(side="right")
tools = [icon("settings_icon.png", 32), icon("refresh.png", 32)]
for image in tools:
    tk.Button(tool_bar, image=image, padx=10, pady=10, bd=2, relief="groove",
              bg="#85e2ff", fg="black").pack(side="left", padx=10)
root.mainloop()
