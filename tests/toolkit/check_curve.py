#!/usr/bin/python3
"""The curve view's drawing of a timing curve against numpy's evaluation of the same curve.

Arguments: a raw picture (BGRA bytes, rows packed), its width and height in pixels, the pixels
per point, the square's left, top and side in points, and the curve's inner control points
x1 y1 x2 y2. For every column of the square away from the grid lines, the end icons and the
handles, the darkest pixel must lie within 1 pixel of the curve's run across the column (its y at the
column's two edges, one value where the curve is flat). Prints
what it checked; exits non-zero on a miss.
"""
import sys

import numpy as np


def bezier(p1, p2, t):
    """The unit cubic from (0, 0) to (1, 1) with inner points p1, p2 at parameters t."""
    u = 1 - t
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t ** 3


def y_at(x, x1, y1, x2, y2):
    """y of the timing curve at each x: its parameter found by bisection (x(t) is monotonic)."""
    lo = np.zeros_like(x)
    hi = np.ones_like(x)
    for _ in range(60):
        mid = (lo + hi) / 2
        below = bezier(x1, x2, mid) < x
        lo = np.where(below, mid, lo)
        hi = np.where(below, hi, mid)
    return bezier(y1, y2, (lo + hi) / 2)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = np.clip(((px - ax) * dx + (py - ay) * dy) / length, 0, 1) if length > 0 else np.zeros_like(px)
    return np.hypot(px - (ax + t * dx), py - (ay + t * dy))


def main():
    path, width, height, scale, left, top, side, x1, y1, x2, y2 = sys.argv[1:]
    width, height, scale = int(width), int(height), float(scale)
    left, top, side = float(left), float(top), float(side)
    x1, y1, x2, y2 = float(x1), float(y1), float(x2), float(y2)
    bgra = np.fromfile(path, dtype=np.uint8).reshape(height, width, 4).astype(np.float64)
    luminance = 0.0722 * bgra[:, :, 0] + 0.7152 * bgra[:, :, 1] + 0.2126 * bgra[:, :, 2]

    columns = np.arange(int(np.ceil(left * scale)), int((left + side) * scale))
    cx = (columns + 0.5) / scale  # points

    def row_at(points_x):
        """The curve's y in pixels at x in points."""
        return (top + side * (1 - y_at((points_x - left) / side, x1, y1, x2, y2))) * scale

    expected = row_at(cx)
    # Where a steep curve crosses the column: its y at the column's two edges.
    edge_a, edge_b = row_at(columns / scale), row_at((columns + 1) / scale)
    run_lo, run_hi = np.minimum(edge_a, edge_b), np.maximum(edge_a, edge_b)
    rows = np.arange(height) + 0.5

    grid = [left + side * k / 4 for k in range(5)]
    grid_rows = [(top + side * k / 4) * scale for k in range(5)]
    handles = [(left, top + side, left + x1 * side, top + (1 - y1) * side),
               (left + side, top, left + x2 * side, top + (1 - y2) * side)]
    checked, misses = 0, []
    for column, px, want, lo, hi in zip(columns, cx, expected, run_lo, run_hi):
        if min(abs(px - g) for g in grid) < 2 or px < left + 12 or px > left + side - 12:
            continue
        if min(abs(want - r) for r in grid_rows) < 2 * scale:
            continue
        near_handle = min(segment_distance(px, want / scale, *h) for h in handles)
        if near_handle < 3:
            continue
        # Only this column's rows away from the handles and grid lines compete.
        keep = np.ones(height, dtype=bool)
        for h in handles:
            keep &= segment_distance(np.full(height, px), rows / scale, *h) >= 1.5
        for r in grid_rows:
            keep &= np.abs(rows - r) >= 1.5
        column_luminance = np.where(keep, luminance[:, column], np.inf)
        darkest = rows[int(np.argmin(column_luminance))]
        checked += 1
        if darkest < lo - 1 or darkest > hi + 1:
            misses.append((int(column), float(darkest), float(want)))
    print(f"checked {checked} columns, {len(misses)} off the curve: {misses[:5]}")
    if checked < side * scale / 3 or misses:
        sys.exit(1)


if __name__ == "__main__":
    main()
