#!/usr/bin/env python3
"""Layer records of the older per-layer format, written from their key tables independently of
the program's own code: every animatable property a keyframe list, the transform a keyframed
legacy transform.

  legacy_layer_fixtures.py write DIR        writes one record of every older version of each kind
                                            into DIR as <kind>-v<version>.json (the layer record
                                            alone, base keys first)
  legacy_layer_fixtures.py database FILE    writes a clip database (format 1) whose layer rows are
                                            older records
  legacy_layer_fixtures.py document FILE    writes the same clip as one older JSON document with
                                            its layers under "ly"
"""
import json
import os
import sqlite3
import sys

LINEAR = {"tp": 0}
CUBIC = {"tp": 2}
HOLD = {"tp": 11}
DATE = "2026-01-02T03:04:05Z"

# Layer kinds by their stored type numbers.
PIXEL, VECTOR, TEXT, PATH, SYMBOL, GROUP, CAMERA, TRANSFORM, AUDIO, BACKGROUND = 0, 1, 2, 3, 4, 5, 6, 8, 9, 11


def key(frame, value, easing=LINEAR):
    return {"v": 1, "f": frame, "e": easing, "vl": value}


def prop(*keyframes):
    return {"v": 1, "k": list(keyframes)}


def const(value):
    return prop(key(0, value))


def pos(value, in_control=0.0, out_control=0.0):
    return {"v": 1, "vl": value, "i": in_control, "o": out_control}


def transform(px=None, py=None, r=None, sx=None, sy=None, pivot=(0.0, 0.0), auto=True):
    return {"v": 1, "pX": px or const(pos(0.0)), "pY": py or const(pos(0.0)), "r": r or const(0.0),
            "sX": sx or const(1.0), "sY": sy or const(1.0), "pi": list(pivot), "aU": auto}


def rgb(r, g, b):
    return {"r": r, "g": g, "b": b}


def rgba(r, g, b, a):
    return {"r": r, "g": g, "b": b, "a": a}


def fill(r, g, b, a):
    return {"c": rgba(r, g, b, a)}


def point(x, y, in_control=None, out_control=None, radius=0.0, point_type=0):
    return {"v": 1, "po": [x, y], "in": in_control, "ou": out_control, "pT": point_type, "r": radius}


def legacy_path(points, closed=True):
    return {"v": 1, "cp": points, "cl": closed}


def stroke(outlines, colour):
    return {"v": 1, "sp": outlines, "co": colour}


def base(layer_id, name="", **extra):
    record = {"V": 3, "Id": layer_id, "Na": name, "LD": DATE}
    record.update(extra)
    return record


def record(layer_id, own, **base_keys):
    r = base(layer_id, **base_keys)
    r.update(own)
    return r


# A moving transform: both axes keyed at frames 0 and 12 with one easing (one "pos" channel),
# rotation 0.5, scales 2 and 3, pivot (5, 6), automatic pivot off.
MOVING = transform(px=prop(key(0, pos(10.0, -1.0, 1.0), CUBIC), key(12, pos(30.0))),
                   py=prop(key(0, pos(20.0), CUBIC), key(12, pos(40.0, -2.0, 2.0))),
                   r=const(0.5), sx=const(2.0), sy=const(3.0), pivot=(5.0, 6.0), auto=False)
# A transform at (7, 8) without keyframes.
RESTING = transform(px=const(pos(7.0)), py=const(pos(8.0)))
# Axes keyed at different frames: an "x" and a "y" channel.
APART = transform(px=prop(key(0, pos(0.0)), key(5, pos(50.0)), key(10, pos(100.0))),
                  py=prop(key(0, pos(1.0)), key(4, pos(2.0)), key(10, pos(3.0))))

# A closed outline of three curves from (0, 0) through (30, 0) and (30, 30), its points shared
# between curves; and an outline of three points, which holds no curve.
TRIANGLE = [[0, 0], [10, -5], [20, -5], [30, 0], [35, 10], [35, 20], [30, 30], [20, 35], [5, 20], [0, 0]]
NO_CURVE = [[1, 1], [2, 2], [3, 3]]
SQUARE_HALF = [[0, 0], [0, 0], [10, 0], [10, 0], [10, 0], [10, 10], [10, 10]]

VECTOR_KEYS = {"op": prop(key(0, 0.25), key(10, 0.75, CUBIC)), "bM": 3, "tf": MOVING, "gF": {"anything": [1, 2]}}
RECORDS = {
    "vector-v1": (VECTOR, record("V1", dict({"v": 1}, **VECTOR_KEYS, st=[stroke([NO_CURVE], rgba(0, 1, 0, 1))]))),
    "vector-v2": (VECTOR, record("V2", dict({"v": 2}, **VECTOR_KEYS,
                                           st=[stroke([TRIANGLE, NO_CURVE], rgba(1, 0, 0, 1)),
                                               stroke([SQUARE_HALF], rgba(0, 0, 1, 0.5))]))),
    # Current keys next to the older ones are not read.
    "group-v1": (GROUP, record("G1", {"v": 1, "op": const(0.4), "bM": 8, "ch": ["A", "B"],
                                      "tf": {"p": [9, 9]}, "lm": 1, "sF": 3, "eF": 9, "co": True})),
    # The base record's "rot" stays: the legacy rotation has one keyframe.
    "camera-v1": (CAMERA, record("C1", {"v": 1, "tf": APART, "re": {"w": 1920, "h": 1080}},
                                 K=["rot", {"f": [0, 5], "e": [LINEAR, LINEAR], "t": 0, "v": [0.0, 1.0]}])),
    "transform-v1": (TRANSFORM, record("T1", {"v": 1, "tf": RESTING, "bo": {"o": [-10, -20], "s": [30, 40]}})),
    "audio-clip-v1": (AUDIO, record("A1", {"v": 1, "vC": None, "aC": {"v": 1, "id": "AUDIO", "fT": "wav"},
                                           "vo": prop(key(0, 1), key(24, 0, HOLD)), "sO": 12})),
    "symbol-v1": (SYMBOL, record("S1", {"v": 1, "cl": {"v": 1, "id": "INNER"}, "op": const(0.5), "bM": 12,
                                        "tf": RESTING, "t": prop(key(0, 5, HOLD)), "oFR": False, "mu": True,
                                        "lo": {"v": 1, "s": 2, "e": 8, "en": True, "md": 1}})),
    # Version 1 ignores "tf" and "aL", version 2 "aL".
    "pixel-v1": (PIXEL, record("P1", {"v": 1, "op": const(0.9), "bM": 3, "tf": MOVING, "aL": True,
                                      "lMD": "2020-05-06T07:08:09Z"})),
    "pixel-v2": (PIXEL, record("P2", {"v": 2, "op": const(0.9), "bM": 3, "tf": MOVING, "aL": True,
                                      "lMD": "2020-05-06T07:08:09Z"})),
    # The base record's "op" is replaced by the keyframed opacity.
    "pixel-v3": (PIXEL, record("P3", {"v": 3, "op": prop(key(0, 0.2), key(6, 0.8)), "bM": 0, "tf": RESTING,
                                      "aL": True, "lMD": "2021-01-01T00:00:00Z"},
                               K=["op", {"f": [0], "e": [LINEAR], "t": 0, "v": [0.1]}])),
    "background-v1": (BACKGROUND, record("B1", {"v": 1, "co": prop(key(0, rgb(1, 0, 0)), key(10, rgb(0, 1, 0)),
                                                                    key(20, rgb(0, 0, 1), HOLD)),
                                                "if": True, "iS": True})),
    # Every key, animated where it can be; below version 3 "lBW" is a keyframe list.
    "text-v1": (TEXT, record("X1", {"v": 1, "op": prop(key(0, 0.5), key(8, 1.0)), "bM": 3, "tf": MOVING,
                                    "t": "Hello", "co": prop(key(0, rgba(1, 0, 0, 1)), key(4, rgba(0, 0, 1, 1))),
                                    "sC": const(rgba(0, 1, 0, 1)), "sW": prop(key(0, 0.1), key(4, 0.2)), "al": 1,
                                    "ty": "System Font", "wg": 700, "st": 1, "fS": prop(key(0, 40.0), key(9, 80.0)),
                                    "li": const(1.5), "le": prop(key(0, 0.0), key(2, 3.0)), "eT": const(0.5),
                                    "lBM": 1, "lBW": prop(key(0, 300.0), key(5, 600.0))})),
    # Only the required keys.
    "text-v2": (TEXT, record("X2", {"v": 2, "tf": RESTING, "t": "Hi", "ty": "System Font", "wg": 400, "st": 0,
                                    "fS": const(72.0), "lBW": const(250.0)})),
    # "fN" is read only in version 4; "lBW" is a plain number from version 3.
    "text-v3": (TEXT, record("X3", {"v": 3, "tf": RESTING, "t": "Hey", "fN": "Ignored", "ty": "System Font",
                                    "wg": 300, "st": 0, "fS": const(20.0), "lBW": 120.5})),
    # Version 4 reads "fN" and ignores the family, weight and style, whatever they hold.
    "text-v4": (TEXT, record("X4", {"v": 4, "tf": RESTING, "t": "Yo", "fN": "Courier", "ty": 5, "wg": "heavy",
                                    "fS": const(30.0)})),
}

# A closed four-point path; the first point has only an outgoing handle towards a point without
# handles, so its segment is a quadratic curve turned into a cubic on reading.
def four_points(dx=0.0, radius=0.0):
    return legacy_path([point(0 + dx, 0, out_control=[6, 0]), point(9 + dx, 0, radius=radius),
                        point(9 + dx, 9, in_control=[0, -1], out_control=[0, 1]), point(0 + dx, 9)])


PATH_KEYS = {"v": 1, "op": const(1.0), "bM": 0, "tf": RESTING, "sC": const(fill(0, 0, 0, 1)),
             "sW": prop(key(0, 2.0), key(10, 4.0)), "fC": prop(key(0, fill(1, 0, 0, 1)), key(10, fill(0, 1, 0, 1))),
             "jS": 1, "cS": 2, "sA": 2, "sT": const(0.1), "eT": prop(key(0, 0.5), key(10, 1.0))}
RECORDS["path-v1"] = (PATH, record("H1", dict(PATH_KEYS, p=prop(key(0, four_points()), key(5, four_points(1.0, 2.0)),
                                                                key(10, four_points(2.0), HOLD)))))
# One keyframe of five points: the whole path per keyframe instead.
RECORDS["path-v1-topology"] = (PATH, record("H2", dict(PATH_KEYS, p=prop(
    key(0, four_points()), key(5, legacy_path(four_points()["cp"] + [point(4, 4)])), key(10, four_points(2.0))))))


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (_, layer) in RECORDS.items():
        with open(os.path.join(folder, name + ".json"), "w") as out:
            json.dump(layer, out)


# The clip of the database and document forms: a background, a group holding a vector layer, a
# camera, a text layer, a transform layer and a pixel layer, all of the older format.
CLIP_LAYERS = [
    (BACKGROUND, record("BG", {"v": 1, "co": const(rgb(0.2, 0.3, 0.4)), "if": False, "iS": True})),
    (GROUP, record("G", {"v": 1, "op": prop(key(0, 1.0), key(12, 0.5)), "bM": 200, "ch": ["V"]})),
    (VECTOR, record("V", {"v": 2, "op": const(1.0), "bM": 0, "tf": RESTING,
                          "st": [stroke([TRIANGLE], rgba(1, 0.5, 0, 1))]}, PI="G")),
    (CAMERA, record("CAM", {"v": 1, "tf": RESTING, "re": {"w": 640, "h": 480}, "oD": 0.25, "aD": True})),
    (TEXT, record("T", {"v": 2, "tf": MOVING, "t": "Title", "ty": "System Font", "wg": 700, "st": 0,
                        "fS": const(64.0), "lBW": const(0.0)})),
    (TRANSFORM, record("TR", {"v": 1, "tf": APART, "bo": {"o": [0, 0], "s": [10, 10]}})),
    (PIXEL, record("P", {"v": 2, "op": const(0.75), "bM": 0, "tf": RESTING, "lMD": DATE})),
]
CLIP = {"v": 5, "lMD": DATE, "id": "CLIP", "na": "Older", "cD": DATE, "re": {"w": 640, "h": 480}, "fr": 24.0,
        "tH": {"v": 1, "r": [], "c": []}, "cL": "CAM", "lO": ["BG", "G", "T", "TR", "P"], "tF": 1, "ma": []}


def write_database(path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE "meta_i" ("key" TEXT PRIMARY KEY NOT NULL, "value" INTEGER NOT NULL);
        CREATE TABLE "drawings" ("id" TEXT PRIMARY KEY NOT NULL, "data" BLOB NOT NULL);
        CREATE TABLE "layers" ("id" TEXT PRIMARY KEY NOT NULL, "type" INTEGER NOT NULL, "data" BLOB NOT NULL);
        CREATE TABLE "animationClip" ("id" TEXT PRIMARY KEY NOT NULL, "data" BLOB NOT NULL);
    """)
    db.execute('INSERT INTO "meta_i" VALUES (?, ?)', ("v", 1))
    db.execute('INSERT INTO "animationClip" VALUES (?, ?)', ("CLIP", json.dumps(CLIP).encode()))
    for kind, layer in CLIP_LAYERS:
        db.execute('INSERT INTO "layers" VALUES (?, ?, ?)', (layer["Id"], kind, json.dumps(layer).encode()))
    db.commit()
    db.close()


def write_document(path):
    document = dict(CLIP, ly=[{"v": 1, "t": kind, "l": layer} for kind, layer in CLIP_LAYERS], dr=[])
    with open(path, "w") as out:
        json.dump(document, out)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "write":
        write(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "database":
        write_database(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "document":
        write_document(sys.argv[2])
    else:
        sys.exit(__doc__)
