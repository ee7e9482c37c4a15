#!/usr/bin/env python3
"""Checks the icon table: every icon and tile the toolkit names has a row, and every row's
picture exists: its freedesktop icon in the Adwaita theme, else its SVG under resources/icons.

    check_icon_table.py <repository root> [<icon theme folder>]
"""
import json
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
theme = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else "/usr/share/icons/Adwaita")
table = json.loads((root / "resources/Icons.json").read_text())
header = (root / "engine/toolkit/icons/Icon.hpp").read_text()
patterns = (root / "engine/toolkit/icons/Pattern.cpp").read_text()

named = re.findall(r'inline constexpr Icon Icon::\w+\{"([^"]+)"(?:, true(?:, "([^"]+)")?)?\};', header)
names = [n for n, _ in named] + [f for _, f in named if f]
tiles = re.findall(r'tile\("([^"]+)"\)', patterns)
faults = []
if len(named) != 219:
    faults.append(f"{len(named)} icons named, not 219")
if len(tiles) != 7:
    faults.append(f"{len(tiles)} tiles named, not 7")

theme_files = {}
for path in theme.rglob("*"):
    if path.suffix in (".svg", ".png"):
        theme_files.setdefault(path.name[: -len(path.suffix)], path)

for name in names + tiles:
    row = table.get(name)
    if row is None:
        faults.append(f"{name}: no row")
        continue
    found = None
    if "icon" in row and row["icon"] in theme_files:
        found = theme_files[row["icon"]]
    elif "file" in row and (root / "resources/icons" / row["file"]).is_file():
        found = root / "resources/icons" / row["file"]
    if found is None:
        faults.append(f"{name}: neither the theme's {row.get('icon')} nor the file {row.get('file')}")
    if name in tiles and row.get("template"):
        faults.append(f"{name}: a tile keeps its colours")
    if name in names and "/" in name and not row.get("template"):
        faults.append(f"{name}: a bundle icon is a template")

for name, row in table.items():
    if "file" in row and not (root / "resources/icons" / row["file"]).is_file():
        faults.append(f"{name}: {row['file']} is missing")

for fault in faults:
    print(fault)
print(f"{len(names)} icon names and {len(tiles)} tiles checked, {len(faults)} faults")
sys.exit(1 if faults else 0)
