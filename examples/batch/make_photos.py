#!/usr/bin/env python3
"""Draws the three stand-in photos of the batch example: a head and
shoulders on a coloured background, 240 x 300 dots, one colour each.

Only the standard library is used; run it from anywhere:
    python3 examples/batch/make_photos.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from make_cards import write_png  # noqa: E402

W, H = 240, 300
PEOPLE = {
    "ada.png": ((70, 110, 170), (235, 200, 170)),
    "alan.png": ((60, 140, 90), (210, 170, 140)),
    "grace.png": ((160, 80, 110), (190, 140, 110)),
}


def photo(background, skin):
    rows = []
    for y in range(H):
        row = bytearray()
        for x in range(W):
            head = (x - 120) ** 2 / 55 ** 2 + (y - 115) ** 2 / 70 ** 2 <= 1
            body = y > 195 and (x - 120) ** 2 / 105 ** 2 + (y - 320) ** 2 / 125 ** 2 <= 1
            if head:
                row += bytes(skin)
            elif body:
                row += bytes((40, 40, 48))
            else:
                row += bytes(background)
        rows.append(bytes(row))
    return rows


for name, (background, skin) in PEOPLE.items():
    write_png(os.path.join(HERE, name), W, H, photo(background, skin))
