#!/usr/bin/env python3
"""Draws the example card designs: front.png and back.png.

The front is a colour design at exactly the size of a CR-80 edge-to-edge card
in landscape (1016 x 642 dots at 300 dpi), so it is printed dot for dot. The
back is a black-and-white design at half that size, so it is scaled onto the
card and, being only black and white, goes to the resin black panel.

Only the standard library is used; run it from anywhere:
    python3 examples/make_cards.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, rows):
    """rows: one bytes object of width * 3 RGB bytes per row."""
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def front_pixel(x, y, w, h):
    navy = (20, 40, 110)
    sky = (200, 225, 250)
    white = (255, 255, 255)
    orange = (240, 140, 30)
    # Header band with a soft lower edge.
    if y < 120:
        return mix(navy, (40, 90, 170), x / w)
    # Photo frame on the left: a rounded panel with a head and shoulders.
    px, py, pw, ph = 60, 170, 260, 330
    if px <= x < px + pw and py <= y < py + ph:
        cx, cy = px + pw / 2, py + 120
        if (x - cx) ** 2 + (y - cy) ** 2 < 62 ** 2:
            return (230, 190, 160)
        if ((x - cx) / 120) ** 2 + ((y - (py + ph)) / 130) ** 2 < 1:
            return (70, 90, 140)
        return mix((250, 230, 200), orange, (y - py) / ph * 0.6)
    # Name and role bars on the right.
    if 380 <= x < 900 and 200 <= y < 250:
        return navy
    if 380 <= x < 760 and 280 <= y < 310:
        return (90, 110, 150)
    if 380 <= x < 700 and 340 <= y < 365:
        return (90, 110, 150)
    # A ring logo at the lower right.
    d = math.hypot(x - 880, y - 520)
    if 55 < d < 80:
        return orange
    # Colour stripes along the bottom edge.
    if y >= h - 40:
        band = (x * 4) // w
        return [(230, 60, 60), (250, 200, 40), (60, 170, 90), (50, 120, 210)][band]
    return mix(white, sky, y / h)


def back_pixel(x, y, w, h):
    black = (0, 0, 0)
    white = (255, 255, 255)
    # Magnetic stripe area stays white: the encoder writes there.
    if 20 <= y < 80:
        return white
    # Signature panel outline.
    if 30 <= x < 330 and 110 <= y < 170:
        edge = x < 33 or x >= 327 or y < 113 or y >= 167
        return black if edge else white
    # A bar code: bars whose widths follow a fixed pattern.
    if 30 <= x < 478 and 220 <= y < 290:
        pattern = [3, 1, 1, 2, 3, 1, 2, 1, 1, 3, 2, 2, 1, 1, 3, 1, 2, 3]
        pos, i = x - 30, 0
        while True:
            width = pattern[i % len(pattern)] * 3
            if pos < width:
                return black if i % 2 == 0 else white
            pos -= width
            i += 1
    # Text lines as solid bars.
    for top, length in ((190, 260), (300, 200)):
        if 30 <= x < 30 + length and top <= y < top + 10:
            return black
    return white


def draw(name, width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row.extend(pixel(x, y, width, height))
        rows.append(bytes(row))
    write_png(os.path.join(HERE, name), width, height, rows)


if __name__ == "__main__":
    draw("front.png", 1016, 642, front_pixel)
    draw("back.png", 508, 321, back_pixel)
