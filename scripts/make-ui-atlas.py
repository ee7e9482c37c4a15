#!/usr/bin/env python3
"""Draws the bundle's UI texture atlas, resources/Textures/ui_atlas.png (154 x 100, RGBA).

Each gizmo handle sits inside its slice of the atlas with a margin, so that sampling at a slice's
border reads transparent pixels; everything outside the slices is transparent. Shapes are signed
distance fields with one pixel of anti-aliasing: a white or grey fill inside a dark outline.

    scripts/make-ui-atlas.py [output.png]

Standard library only; the output is the same on every run.
"""
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 154, 100

FILL_WHITE = (255, 255, 255)
FILL_GREY = (190, 190, 190)
OUTLINE = (40, 40, 40)


# Signed distances, negative inside; (x, y) are pixel centres in slice coordinates.
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, half_width):
    inner = circle(cx, cy, r)
    return lambda x, y: abs(inner(x, y)) - half_width


def box(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        dx, dy = abs(x - cx) - hw, abs(y - cy) - hh
        outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
        return outside + min(max(dx, dy), 0.0) - radius

    return d


def diamond(cx, cy, r):
    return lambda x, y: (abs(x - cx) + abs(y - cy) - r) / math.sqrt(2)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def coverage(d):
    return min(max(0.5 - d, 0.0), 1.0)


# (slice x, y, w, h, shape, fill colour, outline width), in the order of the atlas keys.
SLICES = [
    (2, 2, 32, 32, circle(16, 16, 11), FILL_WHITE, 2.0),                    # handle
    (36, 2, 32, 32, circle(16, 16, 9), FILL_GREY, 2.0),                     # pathControlHandle
    (68, 2, 32, 32, diamond(16, 16, 11), FILL_WHITE, 2.0),                  # motionPathControlHandle
    (2, 82, 16, 16, circle(8, 8, 4.5), FILL_GREY, 1.5),                     # motionPathTweenedPosition
    (45, 38, 50, 50, ring(25, 25, 19, 3), FILL_WHITE, 1.5),                 # gradientHandle
    (2, 40, 32, 32, union(ring(16, 16, 8.5, 2.5),                           # pivotHandle
                          box(3, 13.5, 29, 18.5), box(13.5, 3, 18.5, 29)), FILL_WHITE, 1.5),
    (102, 2, 48, 48, union(box(6, 6, 42, 14), box(6, 6, 14, 42)), FILL_WHITE, 2.0),  # cropCornerHandle
    (102, 52, 48, 16, box(6, 4, 42, 12, 2), FILL_WHITE, 2.0),               # cropEdgeHandle
]


def render():
    pixels = bytearray(WIDTH * HEIGHT * 4)
    for sx, sy, sw, sh, shape, fill, outline_width in SLICES:
        for y in range(sh):
            for x in range(sw):
                d = shape(x + 0.5, y + 0.5)
                outer = coverage(d)
                if outer <= 0:
                    continue
                inner = coverage(d + outline_width)
                colour = [round(o + (f - o) * inner) for o, f in zip(OUTLINE, fill)]
                i = ((sy + y) * WIDTH + sx + x) * 4
                pixels[i:i + 4] = bytes(colour + [round(255 * outer)])
    return pixels


def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)


def png(pixels):
    rows = b"".join(b"\x00" + bytes(pixels[y * WIDTH * 4:(y + 1) * WIDTH * 4]) for y in range(HEIGHT))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "Textures", "ui_atlas.png")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(png(render()))
    print(out)


if __name__ == "__main__":
    main()
