#!/usr/bin/env python3
"""Writes card.pdf: the example card of card.json as a PDF document, the way
a desktop application would print it through CUPS (one PDF page per card
side, the card's own size, landscape).

Images are the PNG files themselves (their compressed rows go into the PDF
unchanged, with the PNG predictors declared), text is Helvetica, shapes are
PDF paths. The magnetic track operations are not drawn: a PDF carries no
stripe data, so a CUPS job gives it as options (-o ZephraTrack1=Custom.DATA).

Only the standard library is used; run it from anywhere:
    python3 examples/make_card_pdf.py
"""
import json
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DOTS = 300.0  # the card's resolution: positions in card.json are dots
PAGE_W, PAGE_H = 1016, 642  # CR-80 edge to edge, landscape


def pt(dots):
    return dots * 72.0 / DOTS


def png_image(path):
    """(width, height, zlib data with PNG predictors) of an 8-bit RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    width = height = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour == 2 and interlace == 0, path + ": not 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return width, height, idat


def colour(value):
    named = {"white": (255, 255, 255), "black": (0, 0, 0)}
    if value in named:
        r, g, b = named[value]
    else:
        r, g, b = int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16)
    return "%.3f %.3f %.3f" % (r / 255, g / 255, b / 255)


def y(dots):
    return pt(PAGE_H - dots)


def ellipse_path(l, t, r, b):
    # Four Bezier quarters.
    cx, cy, rx, ry = (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2
    k = 0.5523 * rx, 0.5523 * ry
    p = lambda X, Y: "%.2f %.2f" % (pt(X), y(Y))
    return "\n".join([
        p(cx + rx, cy) + " m",
        p(cx + rx, cy - k[1]) + " " + p(cx + k[0], cy - ry) + " " + p(cx, cy - ry) + " c",
        p(cx - k[0], cy - ry) + " " + p(cx - rx, cy - k[1]) + " " + p(cx - rx, cy) + " c",
        p(cx - rx, cy + k[1]) + " " + p(cx - k[0], cy + ry) + " " + p(cx, cy + ry) + " c",
        p(cx + k[0], cy + ry) + " " + p(cx + rx, cy + k[1]) + " " + p(cx + rx, cy) + " c",
        "h"])


def paint(op):
    fill, stroke = op.get("fill"), op.get("stroke")
    out = []
    if fill:
        out.append(colour(fill) + " rg")
    if stroke:
        out.append(colour(stroke) + " RG %.2f w" % pt(op.get("width", 1)))
    return out, "B" if fill and stroke else ("f" if fill else "S")


def page_content(page, images):
    out = []
    for op in page["operations"]:
        kind = op["op"]
        if kind == "image":
            name = images[op["file"]]
            l, t, r, b = op.get("area", [0, 0, PAGE_W, PAGE_H])
            out.append("q %.2f 0 0 %.2f %.2f %.2f cm /%s Do Q" %
                       (pt(r - l), pt(b - t), pt(l), y(b), name))
        elif kind == "text":
            size = op["size"]
            # "at" is the top of the line; Helvetica's ascender is 0.718 em.
            base = op["at"][1] + 0.718 * size * DOTS / 72
            text = op["text"].replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
            out.append("BT /F1 %.2f Tf %s rg %.2f %.2f Td (%s) Tj ET" %
                       (size, colour(op["colour"]), pt(op["at"][0]), y(base), text))
        elif kind == "rectangle":
            l, t, r, b = op["area"]
            style, verb = paint(op)
            out += style + ["%.2f %.2f %.2f %.2f re %s" % (pt(l), y(b), pt(r - l), pt(b - t), verb)]
        elif kind == "ellipse":
            style, verb = paint(op)
            out += style + [ellipse_path(*op["area"]), verb]
        elif kind == "polygon":
            style, verb = paint(op)
            points = op["points"]
            path = ["%.2f %.2f %s" % (pt(px), y(py), "m" if i == 0 else "l")
                    for i, (px, py) in enumerate(points)]
            out += style + path + ["h", verb]
        elif kind == "line":
            (x1, y1), (x2, y2) = op["from"], op["to"]
            out.append("%s RG %.2f w %.2f %.2f m %.2f %.2f l S" %
                       (colour(op["colour"]), pt(op.get("width", 1)), pt(x1), y(y1), pt(x2), y(y2)))
    return "\n".join(out).encode()


def write_pdf(path, pages, image_files):
    objects = []  # bodies, numbered from 1

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    xobjects = {}
    names = {}
    for i, f in enumerate(image_files):
        w, h, data = png_image(os.path.join(HERE, f))
        head = ("<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 "
                "/Colors 3 /BitsPerComponent 8 /Columns %d >> /Length %d >>" % (w, h, w, len(data)))
        names[f] = "Im%d" % i
        xobjects[names[f]] = add(head.encode() + b"\nstream\n" + data + b"\nendstream")
    parent = len(objects) + 2 * len(pages) + 1
    kids = []
    for page in pages:
        content = zlib.compress(page_content(page, names))
        c = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content +
                b"\nendstream")
        resources = "<< /Font << /F1 %d 0 R >> /XObject << %s >> >>" % (
            font, " ".join("/%s %d 0 R" % (n, o) for n, o in xobjects.items()))
        kids.append(add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %.2f %.2f] "
                         "/Resources %s /Contents %d 0 R >>" %
                         (parent, pt(PAGE_W), pt(PAGE_H), resources, c)).encode()))
    assert add(("<< /Type /Pages /Count %d /Kids [%s] >>" %
                (len(kids), " ".join("%d 0 R" % k for k in kids))).encode()) == parent
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % parent)
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    with open(os.path.join(HERE, "card.json")) as f:
        job = json.load(f)
    files = []
    for page in job["pages"]:
        for op in page["operations"]:
            if op["op"] == "image" and op["file"] not in files:
                files.append(op["file"])
    write_pdf(os.path.join(HERE, "card.pdf"), job["pages"], files)
