#!/usr/bin/python3
"""The yardstick for start-up: a Tk window with the same seven pictures,
each opened, converted to RGBA and scaled with Lanczos by Pillow.

Run in a folder that holds assets/; closes when its window is closed.
"""
import tkinter as tk

from PIL import Image, ImageTk


def picture(name, size):
    with Image.open("assets/" + name) as im:
        return ImageTk.PhotoImage(im.convert("RGBA").resize((size, size), Image.LANCZOS))


root = tk.Tk()
root.title("Pagrovo>第二代")
root.geometry("1280x800")
root.grid_rowconfigure(0, weight=1, minsize=750)
root.grid_rowconfigure(1, weight=0, minsize=50)
root.grid_columnconfigure(0, weight=1, minsize=1280)
main_label = tk.Label(root, bg="#212121")
main_label.grid(row=0, column=0, sticky="nsew")
icons = [
    picture("open_book.png", 100),
    picture("add_book.png", 100),
    picture("search_icon.png", 100),
    picture("beach_ball.png", 95),
    picture("download.png", 95),
]
for column, (icon, text) in enumerate(
    zip(icons, ["OpenBook", "新增電子書", "快速搜索", "打開瀏覽器", "緩存電子書檔案"])
):
    tk.Button(main_label, image=icon, text=text, compound="top", borderwidth=0,
              highlightthickness=0, bg="#212121", fg="white").grid(
        row=0, column=column, padx=40, pady=10)
tool_bar = tk.Label(root, bg="#000b45")
tool_bar.grid(row=1, column=0, sticky="nsew")
tk.Button(tool_bar, text="關於", padx=10, pady=10, bd=2, relief="groove",
          bg="#85e2ff", fg="black").pack(side="right")
tools = [picture("settings_icon.png", 32), picture("refresh.png", 32)]
for icon in tools:
    tk.Button(tool_bar, image=icon, padx=10, pady=10, bd=2, relief="groove",
              bg="#85e2ff", fg="black").pack(side="left", padx=10)
root.mainloop()
