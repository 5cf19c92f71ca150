#!/usr/bin/python3
"""Draws the interface's pictures into src/embedded/pictures.

Each picture is an SVG drawing below, rendered with rsvg-convert and saved
with Pillow in the exact file format the program ships. The results are
committed; the build never runs this script.

    /usr/bin/python3 scripts/draw_pictures.py
"""

import io
import math
import os
import struct
import subprocess

from PIL import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "embedded", "pictures")


def svg(body, view=512, height=None):
    height = height or view
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {view} {height}">'
            f"{body}</svg>")


def render(drawing, width, height=None):
    height = height or width
    png = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png"],
                         input=drawing.encode(), stdout=subprocess.PIPE, check=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGBA")


def pt(cx, cy, r, deg):
    a = math.radians(deg)
    return cx + r * math.cos(a), cy + r * math.sin(a)


# ---------------------------------------------------------------- drawings

def open_book():
    def page(flip):
        def x(v):
            return 512 - v if flip else v
        lines = []
        for k in range(7):
            y = 170 + k * 32
            end = 200 if k == 6 else 226
            lines.append(f'<path d="M{x(84)} {y + 4} Q{x(150)} {y - 16} {x(end)} {y + 10}"/>')
        return (f'<path d="M{x(44)} 130 Q{x(150)} 94 {x(252)} 140 L{x(252)} 414 '
                f'Q{x(150)} 374 {x(44)} 402 Z" fill="#e6dfca"/>'
                f'<path d="M{x(54)} 118 Q{x(152)} 80 {x(252)} 128 L{x(252)} 402 '
                f'Q{x(152)} 360 {x(54)} 388 Z" fill="#fffdf6" stroke="#d2c8ad" stroke-width="3"/>'
                f'<g fill="none" stroke="#8d97ab" stroke-width="9" stroke-linecap="round">'
                + "".join(lines) + "</g>")
    return svg(
        '<ellipse cx="256" cy="444" rx="214" ry="20" fill="#000" opacity=".28"/>'
        '<path d="M26 152 Q140 120 256 152 Q372 120 486 152 L486 424 Q372 396 256 432 '
        'Q140 396 26 424 Z" fill="#1f5fbf"/>'
        '<path d="M26 424 Q140 396 256 432 Q372 396 486 424 L486 410 Q372 382 256 418 '
        'Q140 382 26 410 Z" fill="#174a96"/>'
        + page(False) + page(True) +
        '<path d="M256 130 L256 414" stroke="#b3a788" stroke-width="6"/>'
        '<path d="M318 104 L318 214 L336 196 L354 214 L354 100 Z" fill="#e8453c"/>')


def add_book():
    return svg(
        '<ellipse cx="240" cy="462" rx="170" ry="18" fill="#000" opacity=".28"/>'
        '<rect x="132" y="62" width="262" height="380" rx="20" fill="#efe8d2"/>'
        '<g stroke="#d3c8a8" stroke-width="4">'
        '<path d="M380 84 V420"/><path d="M368 80 V424"/></g>'
        '<rect x="96" y="48" width="272" height="386" rx="22" fill="#c0392b"/>'
        '<rect x="96" y="48" width="46" height="386" rx="18" fill="#922b21"/>'
        '<rect x="176" y="112" width="152" height="56" rx="10" fill="#f8ead2"/>'
        '<g stroke="#b9a27c" stroke-width="8" stroke-linecap="round">'
        '<path d="M196 132 H308"/><path d="M196 150 H280"/></g>'
        '<circle cx="372" cy="372" r="104" fill="#2ecc71" stroke="#fff" stroke-width="16"/>'
        '<rect x="316" y="356" width="112" height="32" rx="10" fill="#fff"/>'
        '<rect x="356" y="316" width="32" height="112" rx="10" fill="#fff"/>')


def magnifier():
    return svg(
        '<path d="M330 330 L456 456" stroke="#5d4037" stroke-width="64" stroke-linecap="round"/>'
        '<path d="M372 372 L456 456" stroke="#8d6e63" stroke-width="44" stroke-linecap="round"/>'
        '<path d="M300 300 L352 352" stroke="#78909c" stroke-width="50"/>'
        '<circle cx="210" cy="210" r="152" fill="#c8ecff" fill-opacity=".9" '
        'stroke="#b0bec5" stroke-width="42"/>'
        '<circle cx="210" cy="210" r="131" fill="none" stroke="#78909c" stroke-width="6"/>'
        '<path d="M122 186 A96 96 0 0 1 196 116" fill="none" stroke="#fff" stroke-width="20" '
        'stroke-linecap="round" opacity=".9"/>')


def beach_ball():
    px, py = 222, 196
    colours = ["#e53935", "#ffffff", "#1e88e5", "#fdd835", "#ffffff", "#43a047"]
    wedges = []
    for k in range(6):
        a0, a1 = k * 60 - 90, (k + 1) * 60 - 90
        c0, f0 = pt(px, py, 300, a0 + 28), pt(px, py, 640, a0)
        c1, f1 = pt(px, py, 300, a1 + 28), pt(px, py, 640, a1)
        wedges.append(f'<path d="M{px} {py} Q{c0[0]:.1f} {c0[1]:.1f} {f0[0]:.1f} {f0[1]:.1f} '
                      f'L{f1[0]:.1f} {f1[1]:.1f} Q{c1[0]:.1f} {c1[1]:.1f} {px} {py} Z" '
                      f'fill="{colours[k]}"/>')
    return svg(
        '<defs><clipPath id="ball"><circle cx="256" cy="256" r="226"/></clipPath>'
        '<radialGradient id="shade" cx="40%" cy="34%" r="70%">'
        '<stop offset="0" stop-color="#fff" stop-opacity=".25"/>'
        '<stop offset=".55" stop-color="#000" stop-opacity="0"/>'
        '<stop offset="1" stop-color="#000" stop-opacity=".45"/></radialGradient></defs>'
        '<g clip-path="url(#ball)">' + "".join(wedges) + '</g>'
        f'<circle cx="{px}" cy="{py}" r="30" fill="#fafafa" stroke="#b0bec5" stroke-width="5"/>'
        '<circle cx="256" cy="256" r="226" fill="url(#shade)"/>'
        '<ellipse cx="170" cy="130" rx="58" ry="30" fill="#fff" opacity=".45" '
        'transform="rotate(-35 170 130)"/>'
        '<circle cx="256" cy="256" r="226" fill="none" stroke="#263238" stroke-width="6" '
        'opacity=".55"/>')


def download():
    return svg(
        '<path d="M72 318 V420 Q72 448 100 448 H412 Q440 448 440 420 V318" fill="none" '
        'stroke="#7cb342" stroke-width="44" stroke-linecap="round" stroke-linejoin="round"/>'
        '<g fill="#1e88e5" stroke="#1e88e5" stroke-width="24" stroke-linejoin="round">'
        '<rect x="222" y="56" width="68" height="200"/>'
        '<path d="M146 238 H366 L256 360 Z"/></g>')


def download2():
    return svg(
        '<circle cx="256" cy="256" r="232" fill="#43a047"/>'
        '<circle cx="256" cy="256" r="232" fill="none" stroke="#2e7d32" stroke-width="12"/>'
        '<g fill="#fff" stroke="#fff" stroke-width="20" stroke-linejoin="round">'
        '<rect x="230" y="108" width="52" height="168"/>'
        '<path d="M160 262 H352 L256 362 Z"/></g>'
        '<rect x="150" y="392" width="212" height="38" rx="19" fill="#fff"/>')


def refresh():
    cx = cy = 256
    r = 168
    start, end = 28, 28 + 282
    s, e = pt(cx, cy, r, start), pt(cx, cy, r, end)
    rad = math.radians(end)
    d = (-math.sin(rad), math.cos(rad))  # the way the arc runs at its end
    n = (math.cos(rad), math.sin(rad))
    tip = (e[0] + d[0] * 86, e[1] + d[1] * 86)
    b1 = (e[0] - d[0] * 8 + n[0] * 78, e[1] - d[1] * 8 + n[1] * 78)
    b2 = (e[0] - d[0] * 8 - n[0] * 78, e[1] - d[1] * 8 - n[1] * 78)
    return svg(
        f'<path d="M{s[0]:.1f} {s[1]:.1f} A{r} {r} 0 1 1 {e[0]:.1f} {e[1]:.1f}" fill="none" '
        'stroke="#29b6f6" stroke-width="62" stroke-linecap="round"/>'
        f'<path d="M{tip[0]:.1f} {tip[1]:.1f} L{b1[0]:.1f} {b1[1]:.1f} L{b2[0]:.1f} {b2[1]:.1f} Z" '
        'fill="#29b6f6" stroke="#29b6f6" stroke-width="18" stroke-linejoin="round"/>')


def gear():
    cx = cy = 256
    outer, inner, teeth = 236, 184, 8
    step = 360 / teeth
    d = []
    for i in range(teeth):
        phi = i * step - 90
        p = [pt(cx, cy, inner, phi - 15), pt(cx, cy, outer, phi - 9),
             pt(cx, cy, outer, phi + 9), pt(cx, cy, inner, phi + 15)]
        nxt = pt(cx, cy, inner, phi + step - 15)
        d.append(("M" if i == 0 else "L") + f"{p[0][0]:.1f} {p[0][1]:.1f}")
        d += [f"L{q[0]:.1f} {q[1]:.1f}" for q in p[1:]]
        d.append(f"A{inner} {inner} 0 0 1 {nxt[0]:.1f} {nxt[1]:.1f}")
    d.append("Z")
    hole = f"M{cx + 78} {cy} A78 78 0 1 0 {cx - 78} {cy} A78 78 0 1 0 {cx + 78} {cy} Z"
    return svg(f'<path d="{" ".join(d)} {hole}" fill="#e0e6ea" fill-rule="evenodd" '
               'stroke="#90a4ae" stroke-width="14" stroke-linejoin="round"/>')


def question_mark():
    return svg(
        '<circle cx="256" cy="256" r="236" fill="#1976d2" stroke="#fff" stroke-width="28"/>'
        '<path d="M170 200 Q170 110 256 110 Q342 110 342 190 Q342 240 290 266 '
        'Q256 284 256 320 V330" fill="none" stroke="#fff" stroke-width="62" '
        'stroke-linecap="round" stroke-linejoin="round"/>'
        '<circle cx="256" cy="410" r="38" fill="#fff"/>')


def books(x, base, specs):
    """Book spines standing on a shelf at y=base, from x rightwards."""
    out = []
    for width, height, colour, lean in specs:
        if lean:
            out.append(f'<g transform="rotate({lean} {x} {base})">')
        out.append(f'<rect x="{x}" y="{base - height}" width="{width}" height="{height}" '
                   f'rx="4" fill="{colour}"/>'
                   f'<rect x="{x + 4}" y="{base - height + 18}" width="{width - 8}" height="10" '
                   'fill="#fff" opacity=".55"/>'
                   f'<rect x="{x + 4}" y="{base - 34}" width="{width - 8}" height="8" '
                   'fill="#000" opacity=".25"/>')
        if lean:
            out.append("</g>")
        x += width + 4
    return "".join(out)


def bookshelf():
    upper = [(40, 150, "#e53935", 0), (32, 132, "#1e88e5", 0), (46, 160, "#fdd835", 0),
             (36, 140, "#43a047", 0), (30, 118, "#8e24aa", 0), (42, 150, "#fb8c00", 14)]
    lower = [(44, 152, "#00897b", 0), (34, 134, "#d81b60", 0), (40, 146, "#3949ab", 0),
             (38, 120, "#7cb342", -12), (48, 160, "#6d4c41", 0), (32, 140, "#f4511e", 0)]
    return svg(
        '<rect x="52" y="28" width="408" height="464" rx="18" fill="#8d5524"/>'
        '<rect x="84" y="60" width="344" height="400" fill="#4e2f14"/>'
        + books(98, 248, upper) + books(110, 446, lower) +
        '<rect x="84" y="248" width="344" height="28" fill="#a86a33"/>'
        '<rect x="84" y="446" width="344" height="14" fill="#a86a33"/>'
        '<rect x="52" y="28" width="408" height="464" rx="18" fill="none" stroke="#5b3413" '
        'stroke-width="10"/>')


def photo():
    shelf = books(392, 170, [(18, 70, "#c62828", 0), (14, 58, "#1565c0", 0),
                             (20, 76, "#f9a825", 0), (16, 64, "#2e7d32", 0),
                             (18, 54, "#6a1b9a", 18)])
    shelf2 = books(396, 268, [(20, 72, "#00838f", 0), (16, 60, "#ad1457", 0),
                              (18, 68, "#283593", 0), (22, 78, "#4e342e", 0),
                              (14, 50, "#ef6c00", 0)])
    return svg(
        '<defs><linearGradient id="wall" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="#f3e3c3"/><stop offset="1" stop-color="#c9a97a"/>'
        '</linearGradient><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#4a90d9"/><stop offset="1" stop-color="#bfe3ff"/>'
        '</linearGradient><linearGradient id="desk" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#8a5a33"/><stop offset="1" stop-color="#5b3a1f"/>'
        '</linearGradient></defs>'
        '<rect width="580" height="369" fill="url(#wall)"/>'
        '<rect x="48" y="40" width="190" height="190" fill="#6d4c2f"/>'
        '<rect x="60" y="52" width="166" height="166" fill="url(#sky)"/>'
        '<circle cx="186" cy="96" r="22" fill="#fff3b0"/>'
        '<g fill="#fff" opacity=".9"><ellipse cx="106" cy="120" rx="34" ry="14"/>'
        '<ellipse cx="128" cy="110" rx="24" ry="14"/></g>'
        '<path d="M60 176 L110 140 L150 168 L190 130 L226 160 V218 H60 Z" fill="#5c8f4e"/>'
        '<path d="M143 52 V218 M60 135 H226" stroke="#6d4c2f" stroke-width="8"/>'
        '<rect x="380" y="60" width="150" height="222" fill="#4e2f14"/>'
        '<rect x="372" y="52" width="166" height="10" fill="#8d5524"/>'
        + shelf + shelf2 +
        '<rect x="372" y="170" width="166" height="10" fill="#8d5524"/>'
        '<rect x="372" y="268" width="166" height="14" fill="#8d5524"/>'
        '<rect x="0" y="290" width="580" height="79" fill="url(#desk)"/>'
        '<rect x="0" y="286" width="580" height="8" fill="#a77547"/>'
        '<g transform="translate(190 262) scale(.42 .2)">'
        '<path d="M26 152 Q140 120 256 152 Q372 120 486 152 L486 424 Q372 396 256 432 '
        'Q140 396 26 424 Z" fill="#1f5fbf"/>'
        '<path d="M54 118 Q152 80 252 128 L252 402 Q152 360 54 388 Z" fill="#fffdf6"/>'
        '<path d="M458 118 Q360 80 260 128 L260 402 Q360 360 458 388 Z" fill="#fffdf6"/>'
        '</g>'
        '<path d="M88 292 L100 250 H140 L152 292 Z" fill="#d84315"/>'
        '<rect x="116" y="226" width="8" height="26" fill="#5d4037"/>'
        '<ellipse cx="120" cy="222" rx="26" ry="12" fill="#66bb6a"/>', view=580, height=369)


# ---------------------------------------------------------------- file formats

def png_rgba(img):
    buf = io.BytesIO()
    img.convert("RGBA").save(buf, "PNG", optimize=True)
    return buf.getvalue()


def png_palette(img):
    buf = io.BytesIO()
    img.convert("RGBA").quantize(255, method=Image.Quantize.FASTOCTREE).save(buf, "PNG", bits=8)
    return buf.getvalue()


def ico_of_png(png):
    """One image, stored as PNG; width and height 0 stand for 256."""
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png),
                                                      22) + png


def ico_of_bitmap(img):
    """One 8-bit palette bitmap with its AND mask; transparent pixels masked."""
    w, h = img.size
    rgba = img.convert("RGBA")
    opaque = Image.new("RGBA", (w, h), (0, 0, 0, 255))
    opaque.paste(rgba, mask=rgba)
    pal = opaque.convert("RGB").quantize(255, method=Image.Quantize.MEDIANCUT)
    colours = pal.getpalette()[:3 * 256]
    colours += [0] * (3 * 256 - len(colours))
    palette = b"".join(bytes((colours[3 * i + 2], colours[3 * i + 1], colours[3 * i], 0))
                       for i in range(256))
    alpha = rgba.getchannel("A")
    xor_rows, and_rows = [], []
    for y in range(h - 1, -1, -1):  # bottom-up
        xor_rows.append(bytes(pal.getpixel((x, y)) for x in range(w)))
        bits = 0
        row = bytearray()
        for x in range(w):
            bits = bits << 1 | (1 if alpha.getpixel((x, y)) < 128 else 0)
            if x % 8 == 7:
                row.append(bits)
                bits = 0
        row += b"\0" * (-len(row) % 4)
        and_rows.append(bytes(row))
    pixels = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 8, 0, len(pixels), 0, 0, 256, 0)
    image = header + palette + pixels
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", w, h, 0, 0, 1, 8, len(image),
                                                      22) + image


def jpeg(img):
    buf = io.BytesIO()
    img.convert("RGB").save(buf, "JPEG", quality=90, progressive=False, optimize=False)
    return buf.getvalue()


def main():
    files = {
        "add_book.ico": ico_of_png(png_rgba(render(add_book(), 256))),
        "add_book.png": png_rgba(render(add_book(), 320)),
        "beach_ball.png": png_rgba(render(beach_ball(), 512)),
        "Bookshelf.ico": ico_of_png(png_rgba(render(bookshelf(), 256))),
        "download.ico": ico_of_png(png_rgba(render(download(), 256))),
        "download.png": png_rgba(render(download(), 512)),
        "download2.png": png_rgba(render(download2(), 512)),
        "quenmark.ico": ico_of_bitmap(render(question_mark(), 32)),
        "quenmark.png": png_palette(render(question_mark(), 32)),
        "IMG_0228.JPG": jpeg(render(photo(), 580, 369)),
        "open_book.ico": ico_of_png(png_rgba(render(open_book(), 256))),
        "open_book.png": png_rgba(render(open_book(), 320)),
        "refresh.png": png_rgba(render(refresh(), 512)),
        "search_icon.ico": ico_of_png(png_rgba(render(magnifier(), 256))),
        "search_icon.png": png_rgba(render(magnifier(), 512)),
        "settings_icon.png": png_rgba(render(gear(), 72)),
        "transparent.png": png_rgba(Image.new("RGBA", (512, 512), (0, 0, 0, 0))),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
