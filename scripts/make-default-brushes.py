#!/usr/bin/env python3
"""Writes the bundle's built-in brush library, resources/Brushes/:

    brushLibrary                 the default library file (collections in order, texture entries)
    Collections/<id>             one collection document per collection
    Brushes/<id>                 one brush document per brush
    Textures/<id>.png            the shape and grain images, drawn here

Shapes are white where the brush paints, on black; grains are grey levels, white leaving the
paint as it is. Every image is opaque RGBA. Brush documents list only the settings that differ
from the defaults; names are localisation keys ("resources.brush.*", "resources.brush_collection.*")
whose English texts are in resources/localization/en.json.

    scripts/make-default-brushes.py [resources folder]

Standard library only; the output is the same on every run.
"""
import json
import math
import os
import random
import shutil
import struct
import sys
import zlib

ROUND = "pemlark.brush_texture.shape.round"
SOFT = "pemlark.brush_texture.shape.soft_round"
PENCIL = "pemlark.brush_texture.shape.pencil"
SQUARE = "pemlark.brush_texture.shape.square"
BRISTLES = "pemlark.brush_texture.shape.bristles"
WHITE = "pemlark.brush_texture.solid_white"
PAPER = "pemlark.brush_texture.grain.paper"
CANVAS = "pemlark.brush_texture.grain.canvas"
BLOTCHES = "pemlark.brush_texture.grain.watercolor"

SHAPE, GRAIN = 0, 1
VECTOR_SHAPE, VECTOR_STROKE = 1, 2
MULTIPLY = 3


def png(width, height, level):
    """An opaque RGBA PNG whose grey level at (x, y) is level(x, y) in 0...1."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            v = max(0, min(255, round(level(x + 0.5, y + 0.5) * 255)))
            rows += bytes((v, v, v, 255))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def smoothstep(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def value_noise(size, cell, seed):
    """Smoothly interpolated random values on a grid of cells, tiling at size."""
    rng = random.Random(seed)
    n = size // cell
    grid = [[rng.random() for _ in range(n)] for _ in range(n)]

    def at(x, y):
        gx, gy = x / cell, y / cell
        x0, y0 = int(gx) % n, int(gy) % n
        x1, y1 = (x0 + 1) % n, (y0 + 1) % n
        tx, ty = smoothstep(0, 1, gx - int(gx)), smoothstep(0, 1, gy - int(gy))
        top = grid[y0][x0] * (1 - tx) + grid[y0][x1] * tx
        bottom = grid[y1][x0] * (1 - tx) + grid[y1][x1] * tx
        return top * (1 - ty) + bottom * ty

    return at


def round_shape(size, hardness):
    r = size / 2 - 1

    def level(x, y):
        d = math.hypot(x - size / 2, y - size / 2) / r
        if hardness >= 1:
            return 1 - smoothstep(1 - 1 / r, 1, d)
        return 1 - smoothstep(hardness, 1, d)

    return level


def pencil_shape(size):
    disc = round_shape(size, 0.6)
    grain = value_noise(size, 4, 11)
    return lambda x, y: disc(x, y) * smoothstep(0.25, 0.75, grain(x, y))


def bristles_shape(size):
    rng = random.Random(5)
    tufts = [(rng.uniform(0.2, 0.8) * size, rng.uniform(0.2, 0.8) * size, rng.uniform(0.05, 0.12) * size)
             for _ in range(14)]

    def level(x, y):
        return min(1.0, sum(1 - smoothstep(0.6 * r, r, math.hypot(x - cx, y - cy)) for cx, cy, r in tufts))

    return level


def paper_grain(size):
    fine, coarse = value_noise(size, 4, 21), value_noise(size, 32, 22)
    return lambda x, y: 0.55 + 0.3 * fine(x, y) + 0.15 * coarse(x, y)


def canvas_grain(size):
    def level(x, y):
        wx = 0.5 + 0.5 * math.sin(2 * math.pi * x / 8)
        wy = 0.5 + 0.5 * math.sin(2 * math.pi * y / 8)
        return 0.55 + 0.45 * max(wx, wy)

    return level


def watercolor_grain(size):
    blotch, fine = value_noise(size, 64, 31), value_noise(size, 8, 32)
    return lambda x, y: 0.45 + 0.4 * smoothstep(0.2, 0.8, blotch(x, y)) + 0.15 * fine(x, y)


# id, name, type, side, image
TEXTURES = [
    (ROUND, "Round", SHAPE, 256, round_shape(256, 1)),
    (SOFT, "Soft Round", SHAPE, 256, round_shape(256, 0.0)),
    (PENCIL, "Pencil", SHAPE, 128, pencil_shape(128)),
    (SQUARE, "Square", SHAPE, 64, lambda x, y: 1.0),
    (BRISTLES, "Bristles", SHAPE, 256, bristles_shape(256)),
    (WHITE, "Solid White", GRAIN, 64, lambda x, y: 1.0),
    (PAPER, "Paper", GRAIN, 256, paper_grain(256)),
    (CANVAS, "Canvas", GRAIN, 256, canvas_grain(256)),
    (BLOTCHES, "Watercolor", GRAIN, 256, watercolor_grain(256)),
]

PRESSURE_SIZE = {"sizePressureControl": 0.6}
# brush id suffix: settings beyond the defaults
BRUSHES = {
    "pencil": {"shapeTexture": PENCIL, "grainTexture": PAPER, "spacing": 0.05, "defaultSize": 0.04, "maxSize": 40,
               "sizePressureControl": 0.3, "opacityPressureControl": 0.8, "grainDepth": 0.8},
    "pencil_6b": {"shapeTexture": PENCIL, "grainTexture": PAPER, "spacing": 0.05, "defaultSize": 0.08, "maxSize": 60,
                  "sizePressureControl": 0.4, "opacityPressureControl": 0.6, "grainDepth": 1.0},
    "charcoal": {"shapeTexture": BRISTLES, "grainTexture": PAPER, "spacing": 0.08, "defaultSize": 0.15,
                 "opacityPressureControl": 0.7, "rotationJitter": 1.0, "grainDepth": 1.0},
    "ink_pen": {"shapeTexture": ROUND, "grainTexture": WHITE, "spacing": 0.03, "defaultSize": 0.05, "maxSize": 80,
                "sizePressureControl": 0.8, "smoothing": 0.3},
    "fineliner": {"shapeTexture": ROUND, "grainTexture": WHITE, "spacing": 0.03, "defaultSize": 0.02, "maxSize": 30,
                  "smoothing": 0.3},
    "brush_pen": {"shapeTexture": ROUND, "grainTexture": WHITE, "spacing": 0.03, "defaultSize": 0.1,
                  "sizePressureControl": 1.0, "sizeSpeedControl": -0.2, "smoothing": 0.35},
    "basic_round": {"shapeTexture": ROUND, "grainTexture": WHITE},
    "dynamic_size_round": dict({"shapeTexture": ROUND, "grainTexture": WHITE}, **PRESSURE_SIZE),
    "oil_1": {"shapeTexture": BRISTLES, "grainTexture": CANVAS, "spacing": 0.04, "defaultSize": 0.3,
              "wetness": 0.6, "load": 0.8, "attack": 0.4, "sizePressureControl": 0.3, "grainDepth": 0.5},
    "oil_5": {"shapeTexture": BRISTLES, "grainTexture": CANVAS, "spacing": 0.04, "defaultSize": 0.5,
              "wetness": 0.8, "load": 0.6, "attack": 0.3, "rotationBehaviour": 1.0, "grainDepth": 0.6},
    "gouache": {"shapeTexture": SOFT, "grainTexture": PAPER, "spacing": 0.06, "defaultSize": 0.35,
                "wetness": 0.3, "flowPressureControl": 0.5, "grainDepth": 0.3},
    "vector_pen": {"shapeTexture": ROUND, "grainTexture": WHITE, "brushMode": VECTOR_STROKE, "defaultSize": 0.05,
                   "vectorSmoothing": 0.1},
    "vector_marker": {"shapeTexture": ROUND, "grainTexture": WHITE, "brushMode": VECTOR_STROKE, "defaultSize": 0.2,
                      "vectorSmoothing": 0.05, "vectorLineCap": 2},
    "vector_shape": dict({"shapeTexture": ROUND, "grainTexture": WHITE, "brushMode": VECTOR_SHAPE,
                          "defaultSize": 0.1}, **PRESSURE_SIZE),
    "pixel_1px": {"shapeTexture": SQUARE, "grainTexture": WHITE, "antiAliasing": False, "pixelPerfect": True,
                  "minSize": 1, "maxSize": 64, "defaultSize": 0.0, "smoothing": 0.0},
    "pixel_square": {"shapeTexture": SQUARE, "grainTexture": WHITE, "antiAliasing": False, "pixelPerfect": False,
                     "minSize": 1, "maxSize": 128, "defaultSize": 0.05, "smoothing": 0.0},
    "airbrush_hard": {"shapeTexture": SOFT, "grainTexture": WHITE, "spacing": 0.05, "defaultSize": 0.3,
                      "flow": 0.2, "flowPressureControl": 0.8},
    "airbrush_soft": {"shapeTexture": SOFT, "grainTexture": WHITE, "spacing": 0.05, "defaultSize": 0.6,
                      "flow": 0.08, "flowPressureControl": 0.8},
    "watercolor_dry": {"shapeTexture": SOFT, "grainTexture": BLOTCHES, "spacing": 0.05, "defaultSize": 0.4,
                       "wetness": 0.2, "flow": 0.5, "grainDepth": 0.8, "grainBlendMode": MULTIPLY},
    "watercolor_blotchy": {"shapeTexture": BRISTLES, "grainTexture": BLOTCHES, "spacing": 0.05, "defaultSize": 0.45,
                           "wetness": 0.5, "flow": 0.4, "scatter": 0.1, "grainDepth": 1.0},
    "watercolor_wet": {"shapeTexture": SOFT, "grainTexture": BLOTCHES, "spacing": 0.04, "defaultSize": 0.5,
                       "wetness": 0.9, "load": 0.7, "attack": 0.2, "grainDepth": 0.5},
    "fill_flat": {"shapeTexture": ROUND, "grainTexture": WHITE, "autoFill": True, "defaultSize": 0.02},
    "fill_vector": {"shapeTexture": ROUND, "grainTexture": WHITE, "brushMode": VECTOR_SHAPE, "autoFill": True,
                    "defaultSize": 0.02},
}

# collection id suffix: brush id suffixes, in the order shown
COLLECTIONS = [
    ("sketching", ["pencil", "pencil_6b", "charcoal"]),
    ("inking", ["ink_pen", "fineliner", "brush_pen"]),
    ("painting", ["basic_round", "dynamic_size_round", "oil_1", "oil_5", "gouache"]),
    ("vector", ["vector_pen", "vector_marker", "vector_shape"]),
    ("pixel", ["pixel_1px", "pixel_square"]),
    ("airbrush", ["airbrush_hard", "airbrush_soft"]),
    ("watercolor", ["watercolor_dry", "watercolor_blotchy", "watercolor_wet"]),
    ("fill", ["fill_flat", "fill_vector"]),
]


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=2)
        f.write("\n")


def main():
    resources = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    root = os.path.join(resources, "Brushes")
    shutil.rmtree(root, ignore_errors=True)
    for folder in ("Collections", "Brushes", "Textures"):
        os.makedirs(os.path.join(root, folder))

    entries = []
    for tid, name, kind, side, level in TEXTURES:
        with open(os.path.join(root, "Textures", tid + ".png"), "wb") as f:
            f.write(png(side, side, level))
        entries.append({"v": 1, "id": tid, "name": name, "ty": kind, "rs": {"w": side, "h": side}})

    listed = set()
    for suffix, brushes in COLLECTIONS:
        cid = "pemlark.brushes." + suffix
        ids = ["pemlark.brush." + b for b in brushes]
        write_json(os.path.join(root, "Collections", cid),
                   {"v": 1, "id": cid, "name": "resources.brush_collection." + suffix, "brushes": ids})
        for b in brushes:
            document = {"v": 3, "id": "pemlark.brush." + b, "name": "resources.brush." + b}
            document.update(BRUSHES[b])
            write_json(os.path.join(root, "Brushes", "pemlark.brush." + b), document)
            listed.add(b)
    assert listed == set(BRUSHES), "every brush sits in one collection"

    write_json(os.path.join(root, "brushLibrary"),
               {"v": 1, "collections": ["pemlark.brushes." + s for s, _ in COLLECTIONS], "textures": entries})


if __name__ == "__main__":
    main()
