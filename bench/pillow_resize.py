#!/usr/bin/python3
"""Pillow's way of scaling a picture, timed: open, convert("RGBA"), resize, tobytes.

Usage: pillow_resize.py PICTURE WIDTH HEIGHT lanczos|bicubic REPEATS OUT
Prints the median seconds of one scaling; writes the last result's RGBA bytes to OUT.
"""
import sys
import time

from PIL import Image

path, width, height, name, repeats, out = sys.argv[1:7]
size = (int(width), int(height))
kernel = {"lanczos": Image.LANCZOS, "bicubic": Image.BICUBIC}[name]


def once():
    with Image.open(path) as im:
        return im.convert("RGBA").resize(size, kernel).tobytes()


once()
times = []
for _ in range(int(repeats)):
    start = time.perf_counter()
    pixels = once()
    times.append(time.perf_counter() - start)
times.sort()
with open(out, "wb") as f:
    f.write(pixels)
print(times[len(times) // 2])
