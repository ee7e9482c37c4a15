#!/usr/bin/env python3
"""The warp grid's patch evaluated by numpy, for the model tests.

Reads from stdin a line of 16 offsets (x y pairs, row by row), a line of 16 depths, then lines
"u v"; prints "x y z" for each (u, v): (u, v) plus the cubic Bernstein blend of the offsets, and
0.5 plus the blend of the depths.
"""
import sys

import numpy as np


def bernstein(t):
    return np.array([(1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t ** 2 * (1 - t), t ** 3])


def main():
    lines = sys.stdin.read().strip().splitlines()
    offsets = np.array(lines[0].split(), dtype=np.float64).reshape(4, 4, 2)  # [row j][column i]
    depths = np.array(lines[1].split(), dtype=np.float64).reshape(4, 4)
    for line in lines[2:]:
        u, v = (float(s) for s in line.split())
        weights = np.outer(bernstein(v), bernstein(u))  # [j][i]
        x, y = np.array([u, v]) + np.einsum("ji,jik->k", weights, offsets)
        z = 0.5 + np.sum(weights * depths)
        print(f"{x:.9g} {y:.9g} {z:.9g}")


if __name__ == "__main__":
    main()
