#pragma once
// Shapes and independent measures for the geometry tests: regions are flattened into polygons
// and measured with an even-odd scanline, so results are checked without the code under test.
#include "engine/geometry/BezierPath.hpp"

#include <cstdint>
#include <random>
#include <vector>

namespace pemlark::test {

// Four quarter arcs, starting at (cx + r, cy); clockwise on screen unless reversed.
ClosedBezierPath64 circle(Double2 center, double radius, bool reversed = false);
// Straight edges from (x, y) through (x + w, y), (x + w, y + h), (x, y + h).
ClosedBezierPath64 rectangle(double x, double y, double w, double h);
// A closed polygon of straight cubics through the corners.
ClosedBezierPath64 polygon(const std::vector<Double2>& corners);
// An ellipse of radii (rx, ry) turned by `rotation`, as four quarter arcs.
ClosedBezierPath64 ellipse(Double2 center, double rx, double ry, double rotation = 0, bool reversed = false);
// A star of `points` tips alternating between the outer and the inner radius.
ClosedBezierPath64 star(Double2 center, double outer, double inner, int points, double rotation = 0);

BezierPath64 pathOf(std::vector<ClosedBezierPath64> subpaths);

// Each subpath flattened to `samplesPerCurve` points per curve.
std::vector<std::vector<Double2>> flatten(const BezierPath64& path, int samplesPerCurve = 64);
// Area covered under the even-odd rule, measured by scanlines.
double evenOddArea(const BezierPath64& path, int rows = 2000);
// Area where `inside(windingA, windingB)` holds, from the non-zero windings of both flattened
// paths along scanlines (exact spans per row).
double windingArea(const BezierPath64& a, const BezierPath64& b, bool (*inside)(int64_t windingA, int64_t windingB),
                   int rows = 2000);
// Area covered under the non-zero rule.
double windingArea(const BezierPath64& path, int rows = 2000);
// Even-odd containment of the flattened path.
bool evenOddContains(const BezierPath64& path, Double2 p);
// Distance from p to the flattened boundary.
double distanceToBoundary(const BezierPath64& path, Double2 p);

// Whether every subpath is closed: each curve ends where the next begins.
bool allSubpathsClosed(const BezierPath64& path, double tolerance = 1e-9);

}  // namespace pemlark::test
