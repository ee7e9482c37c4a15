#!/usr/bin/env python3
"""Stored forms of the edit state, the onion skin and the editor state, independently of the
program's own code.

  edit_state_fixtures.py write DIR          writes a file of every older version into DIR
  edit_state_fixtures.py check DB PREFS     checks the keys of the project's saved "eS" row (a
                                            state with every field set) and of the preferences'
                                            default "eS"; prints "ok" or what differs
"""
import json
import os
import sqlite3
import sys

LOOP_V1 = {"v": 1, "s": 2, "e": None, "en": True, "md": 1}
RED = {"r": 1, "g": 0, "b": 0}
GREEN = {"r": 0, "g": 1, "b": 0}
EXPORT = {"v": 1, "re": {"w": 640, "h": 360}, "cI": "C1", "iA": True, "iT": None}

ONION_V1 = {"v": 1, "b": 2, "a": 3, "bC": RED, "aC": GREEN}
ONION_V2 = dict(ONION_V1, v=2, m=1)
ONION_V3 = dict(ONION_V2, v=3, b=9, a=-4, o=1, t=1, l=True, pE=True,
                bO=[0.5, 0.25], aO=[0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3],
                bP=[None, [1, 0, 0, 1, 5, -3], None], aP=[None] * 5)

PER_CLIP_V1 = {"v": 1, "dWf": 1, "dDD": 12, "oSE": False, "lo": LOOP_V1, "tM": 1, "sFW": 30.0, "cTH": None}
PER_CLIP_V2 = dict(PER_CLIP_V1, v=2, dWf=0, nDS=0, cTH=150.5)

LEGACY_CLIP = {"oSE": True, "lo": LOOP_V1, "tM": 1, "sFW": 50.0}
EDIT_STATES = {
    1: dict({"v": 1, "cF": 3, "sC": "C1", "sAL": None, "sCL": None, "exS": EXPORT}, **LEGACY_CLIP),
    2: dict({"v": 2, "cF": 3, "sC": "C1", "sAL": None, "sCL": None, "cTH": 120.0, "exS": EXPORT}, **LEGACY_CLIP),
    3: dict({"v": 3, "cF": 4, "sC": "C1", "sAL": "L1", "sCL": None, "sD": None, "cTH": None, "exS": EXPORT},
            **LEGACY_CLIP),
    4: dict({"v": 4, "cF": 5, "sC": None, "sAL": None, "sCL": None, "cTH": None, "exS": None, "oS": ONION_V1},
            **LEGACY_CLIP),
    5: {"v": 5, "cF": 6, "sC": "C2", "sAL": None, "sCL": "D1", "oSE": True, "pCS": ["C2", PER_CLIP_V1],
        "sKI": [{"l": "L1", "c": "pos"}, [0, 2]], "hC": ["L1", [{"l": "L1", "c": "brot,2"}]], "exS": None},
    6: {"v": 6, "cF": 7, "sC": "C2", "sAL": "L1", "sCL": None, "sD": "D1", "sE": "E1", "ssAL": ["L2", "L3"],
        "cAG": ["G1"], "cCG": ["G1", "G2"], "sPC": [{"s": 1, "p": 4}], "oS": ONION_V3, "eE": False, "mT": False,
        "pCS": ["C2", PER_CLIP_V2, "C3", PER_CLIP_V1], "exS": dict(EXPORT, vC=1)},
}

TRANSFORM = {"v": 2, "rF": 1}
SELECTION = {"v": 1, "sA": False, "sM": 0}
BRUSH = {"v": 1, "sC": "pemlark.brushes.painting", "sB": "pemlark.brush.basic_round", "bI": []}
FILL = {"v": 1, "th": 90, "sE": True}
EDITOR_V1 = {"v": 1, "sT": 3, "pC": RED, "sC": GREEN, "trS": TRANSFORM, "slS": SELECTION, "brS": BRUSH,
             "erS": BRUSH, "smS": BRUSH, "flS": FILL}
EDITOR_STATES = {
    1: EDITOR_V1,
    2: dict(EDITOR_V1, v=2, paS={"v": 1, "md": 2, "fl": True}),
    3: dict(EDITOR_V1, v=3, sT=None, snE=False, paS={"v": 1, "md": 0}, boS={"eM": 1}, meS={"eM": 2}),
}

# The keys each value writes, as the stored forms list them.
EDIT_STATE_KEYS = {"v", "cF", "sC", "sAL", "sCL", "sD", "sE", "ssAL", "ssCL", "ssAD", "ssEF", "sCG", "sKI", "cAG",
                   "cCG", "hC", "eC", "sPC", "oS", "eE", "mT", "pCS", "exS"}
PER_CLIP_KEYS = {"v", "dWf", "dDD", "nDS", "oSE", "lo", "tM", "sFW", "cTH"}
EXPORT_KEYS = {"v", "re", "cI", "iA", "iT", "vC"}
ONION_KEYS = {"v", "b", "a", "bC", "aC", "m", "o", "t", "l", "bO", "aO", "pE", "bP", "aP"}
EDITOR_DEFAULT_KEYS = {
    "": {"v", "sT", "pC", "sC", "snE", "trS", "slS", "brS", "erS", "smS", "flS", "paS", "boS", "meS"},
    "trS": {"v", "rF"}, "slS": {"v", "sA", "sM"}, "brS": {"v", "sC", "sB", "bI"}, "erS": {"v", "sC", "sB", "bI"},
    "smS": {"v", "sC", "sB", "bI"}, "flS": {"v", "th", "sE"}, "paS": {"v", "md"}, "boS": set(), "meS": set(),
}


def write(folder):
    os.makedirs(folder, exist_ok=True)
    files = {f"edit-state-v{v}.json": d for v, d in EDIT_STATES.items()}
    files.update({"per-clip-v1.json": PER_CLIP_V1, "per-clip-v2.json": PER_CLIP_V2})
    files.update({f"onion-skin-v{i + 1}.json": d for i, d in enumerate((ONION_V1, ONION_V2, ONION_V3))})
    files.update({f"editor-state-v{v}.json": d for v, d in EDITOR_STATES.items()})
    for name, doc in files.items():
        with open(os.path.join(folder, name), "w") as out:
            json.dump(doc, out)


def pairs(flat, where, problems):
    if not isinstance(flat, list) or len(flat) % 2:
        problems.append(f"{where} is not a flat array of pairs")
        return []
    return list(zip(flat[0::2], flat[1::2]))


def expect_keys(doc, keys, where, problems):
    if not isinstance(doc, dict):
        problems.append(f"{where} is not an object")
    elif set(doc) != keys:
        problems.append(f"{where}: keys {sorted(doc)}, expected {sorted(keys)}")


def check(database, preferences):
    problems = []
    row = sqlite3.connect(database).execute("SELECT value FROM meta_d WHERE key = 'eS'").fetchone()
    state = json.loads(row[0])
    expect_keys(state, EDIT_STATE_KEYS, "eS", problems)
    if list(state)[0] != "v":
        problems.append("eS does not begin with its version")
    expect_keys(state.get("oS"), ONION_KEYS, "eS.oS", problems)
    expect_keys(state.get("exS"), EXPORT_KEYS, "eS.exS", problems)
    for clip, per_clip in pairs(state.get("pCS"), "eS.pCS", problems):
        if not isinstance(clip, str):
            problems.append("eS.pCS holds a clip id that is not a string")
        expect_keys(per_clip, PER_CLIP_KEYS, "eS.pCS state", problems)
    for track, indices in pairs(state.get("sKI"), "eS.sKI", problems):
        expect_keys(track, {"l", "c"}, "eS.sKI track", problems)
        if not all(isinstance(i, int) for i in indices):
            problems.append("eS.sKI holds indices that are not integers")
    for layer, tracks in pairs(state.get("hC"), "eS.hC", problems) + pairs(state.get("eC"), "eS.eC", problems):
        for track in tracks:
            expect_keys(track, {"l", "c"}, "eS.hC/eC track", problems)
    for point in state.get("sPC", []):
        expect_keys(point, {"s", "p"}, "eS.sPC point", problems)

    with open(preferences) as f:
        editor = json.load(f)["eS"]
    for key, keys in EDITOR_DEFAULT_KEYS.items():
        expect_keys(editor[key] if key else editor, keys, "preferences eS" + ("." + key if key else ""), problems)
    print("\n".join(problems) if problems else "ok")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "write":
        write(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
