/*
 * Builds simple closed Bézier shapes and measures paths numerically, as a yardstick for geometry
 * tests. The measurements of area, containment and distance first flatten the curves into rings of
 * points, so their results are approximations. The two area methods then cut the rings into
 * horizontal rows, and RowSweep hands each row the edges it crosses. Rings do not repeat their
 * first point; users close them by wrapping the index.
 */
#include "tests/testkit/GeometryTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pemlark::test {

namespace {

// Handle length for a quarter circle of radius 1; at radius 100 the handles are about 55.2 long.
constexpr double KAPPA = 0.5522847498307936;

}  // namespace

ClosedBezierPath64 circle(Double2 c, double r, bool reversed) {
    double k = r * KAPPA;
    ClosedBezierPath64 path;
    path.curves = {
        {{c.x + r, c.y}, {c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r}},
        {{c.x, c.y + r}, {c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y}},
        {{c.x - r, c.y}, {c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}},
        {{c.x, c.y - r}, {c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}},
    };
    // Both steps are needed: turning only the list or only the curves would leave ends that do not
    // meet. The start point stays at (c.x + r, c.y).
    if (reversed) {
        std::reverse(path.curves.begin(), path.curves.end());
        for (Bezier64& b : path.curves) b = b.reversed();
    }
    return path;
}

ClosedBezierPath64 ellipse(Double2 c, double rx, double ry, double rotation, bool reversed) {
    ClosedBezierPath64 path = circle({0, 0}, 1, reversed);
    double cs = std::cos(rotation), sn = std::sin(rotation);
    // Scales, then rotates by radians, then moves. Mapping the control points maps the whole
    // curve, since Bézier curves keep their form under affine maps.
    auto map = [&](Double2 p) { return c + Double2(cs * p.x * rx - sn * p.y * ry, sn * p.x * rx + cs * p.y * ry); };
    for (Bezier64& b : path.curves) b = {map(b.p0), map(b.p1), map(b.p2), map(b.p3)};
    return path;
}

ClosedBezierPath64 polygon(const std::vector<Double2>& corners) {
    ClosedBezierPath64 path;
    // The last corner joins the first, so callers do not repeat it: three corners give the edges
    // 0-1, 1-2 and 2-0.
    for (size_t i = 0; i < corners.size(); ++i)
        path.curves.push_back(Bezier64::fromLine(corners[i], corners[(i + 1) % corners.size()]));
    return path;
}

ClosedBezierPath64 rectangle(double x, double y, double w, double h) {
    // With positive w and h this turns the same way as an unreversed circle(), which matters where
    // windings are added up.
    return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

ClosedBezierPath64 star(Double2 center, double outer, double inner, int points, double rotation) {
    std::vector<Double2> corners;
    // Outer and inner corners alternate, starting with an outer one at the rotation angle. Five
    // points give ten corners, 36 degrees apart.
    for (int i = 0; i < 2 * points; ++i) {
        double a = rotation + M_PI * i / points;
        double r = i % 2 == 0 ? outer : inner;
        corners.push_back(center + Double2(std::cos(a), std::sin(a)) * r);
    }
    return polygon(corners);
}

BezierPath64 pathOf(std::vector<ClosedBezierPath64> subpaths) { return BezierPath64(std::move(subpaths)); }

std::vector<std::vector<Double2>> flatten(const BezierPath64& path, int samplesPerCurve) {
    std::vector<std::vector<Double2>> rings;
    for (const ClosedBezierPath64& s : path.subpaths) {
        std::vector<Double2> ring;
        for (const Bezier64& c : s.curves)
            for (int i = 0; i < samplesPerCurve; ++i) ring.push_back(c.point(static_cast<double>(i) / samplesPerCurve));
        if (!ring.empty()) rings.push_back(std::move(ring));
    }
    return rings;
}

namespace {

// A ring's edge with the operand it belongs to, by its lower end.
struct Edge {
    // a and b keep the path's direction, from which windingArea() takes the sign; low and high are
    // the same heights in order.
    Double2 a, b;
    double low, high;
    int operand;
};

// The horizontal line at y crosses edge (a, b) when exactly one end lies at or below it.
std::vector<Edge> edgesOf(const std::vector<std::vector<Double2>>& rings, int operand, std::vector<Edge> edges = {}) {
    for (const auto& r : rings)
        for (size_t i = 0; i < r.size(); ++i) {
            Double2 a = r[i], b = r[(i + 1) % r.size()];
            // No row crosses a level edge, and crossingX() would divide by zero on it.
            if (a.y == b.y) continue;
            edges.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y), operand});
        }
    return edges;
}

// Calls cross(edge) for every edge the row at y crosses, rows in rising order: a sweep over the
// edges sorted by their lower ends, so that a row visits only the edges spanning it.
class RowSweep {
public:
    explicit RowSweep(std::vector<Edge> edges) : mEdges(std::move(edges)) {
        std::sort(mEdges.begin(), mEdges.end(), [](const Edge& l, const Edge& r) { return l.low < r.low; });
    }
    template <typename Cross>
    void row(double y, Cross&& cross) {
        while (mNext < mEdges.size() && mEdges[mNext].low <= y) mActive.push_back(&mEdges[mNext++]);
        // An edge counts for low <= y < high, so two edges that meet at height 5, one from 0 to 5
        // and one from 5 to 10, give one crossing there, not two. An edge lying between two rows
        // enters and leaves without a call.
        std::erase_if(mActive, [y](const Edge* e) { return !(y < e->high); });
        for (const Edge* e : mActive) cross(*e);
    }

private:
    std::vector<Edge> mEdges;
    // Points into mEdges, which must not change once it is sorted.
    std::vector<const Edge*> mActive;
    // Only moves forward, and dropped edges never return, so y must not fall from one call to the
    // next.
    size_t mNext = 0;
};

double crossingX(const Edge& e, double y) { return e.a.x + (y - e.a.y) / (e.b.y - e.a.y) * (e.b.x - e.a.x); }

}  // namespace

double evenOddArea(const BezierPath64& path, int rows) {
    auto rings = flatten(path);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& r : rings)
        for (Double2 p : r) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    // Also catches a path without points, whose lo and hi are still infinite.
    if (!(hi > lo)) return 0;
    double h = (hi - lo) / rows, area = 0;
    RowSweep sweep(edgesOf(rings, 0));
    std::vector<double> xs;
    for (int row = 0; row < rows; ++row) {
        // Rows are sampled at mid-height: from 0 to 10 with 5 rows, at 1, 3, 5, 7 and 9.
        double y = lo + (row + 0.5) * h;
        xs.clear();
        sweep.row(y, [&](const Edge& e) { xs.push_back(crossingX(e, y)); });
        std::sort(xs.begin(), xs.end());
        // Crossings pair up as entry and exit: at 1, 4, 6 and 9 the row adds (3 + 3) * h.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) area += (xs[i + 1] - xs[i]) * h;
    }
    return area;
}

double windingArea(const BezierPath64& a, const BezierPath64& b, bool (*inside)(int64_t, int64_t), int rows) {
    struct Crossing {
        double x;
        int operand, direction;
    };
    auto ringsA = flatten(a), ringsB = flatten(b);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto* rings : {&ringsA, &ringsB})
        for (const auto& r : *rings)
            for (Double2 p : r) {
                lo = std::min(lo, p.y);
                hi = std::max(hi, p.y);
            }
    if (!(hi > lo)) return 0;
    double h = (hi - lo) / rows, area = 0;
    // The edges of a go in as operand 0 and those of b are appended as operand 1; these numbers
    // index winding below.
    RowSweep sweep(edgesOf(ringsB, 1, edgesOf(ringsA, 0)));
    std::vector<Crossing> xs;
    for (int row = 0; row < rows; ++row) {
        double y = lo + (row + 0.5) * h;
        xs.clear();
        sweep.row(y, [&](const Edge& e) { xs.push_back({crossingX(e, y), e.operand, e.b.y > e.a.y ? 1 : -1}); });
        std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int64_t winding[2] = {0, 0};
        // Each span is judged by the windings after its left crossing. With a over 0 to 4 and b
        // over 2 to 6, a test for both being nonzero counts only 2 to 4. Crossings at the same x
        // enclose no width, so their order does not matter.
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding[xs[i].operand] += xs[i].direction;
            if (inside(winding[0], winding[1])) area += (xs[i + 1].x - xs[i].x) * h;
        }
    }
    return area;
}

double windingArea(const BezierPath64& path, int rows) {
    // The empty second path adds no edges, so its winding stays 0.
    return windingArea(path, BezierPath64(), [](int64_t w, int64_t) { return w != 0; }, rows);
}

bool evenOddContains(const BezierPath64& path, Double2 p) {
    bool inside = false;
    for (const auto& r : flatten(path)) {
        for (size_t i = 0; i < r.size(); ++i) {
            Double2 a = r[i], b = r[(i + 1) % r.size()];
            // Skips edges with both ends on the same side, level ones included, which keeps the
            // division below from meeting zero.
            if ((a.y <= p.y) == (b.y <= p.y)) continue;
            // Counts crossings to the right of p. In a square from 0 to 10, the point (5, 5) meets
            // only the edge at x = 10, so one flip makes it inside.
            if (a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x) > p.x) inside = !inside;
        }
    }
    return inside;
}

double distanceToBoundary(const BezierPath64& path, Double2 p) {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& r : flatten(path)) {
        for (size_t i = 0; i < r.size(); ++i) {
            Double2 a = r[i], b = r[(i + 1) % r.size()], d = b - a;
            double l = dot(d, d);
            // Clamping keeps the nearest point on the edge: for (12, 3) and the edge (0, 0) to
            // (10, 0), 1.2 becomes 1 and the distance is about 3.6. A zero-length edge counts as
            // its point a.
            double t = l > 0 ? std::clamp(dot(p - a, d) / l, 0.0, 1.0) : 0;
            best = std::min(best, distance(p, a + d * t));
        }
    }
    return best;
}

bool allSubpathsClosed(const BezierPath64& path, double tolerance) {
    for (const ClosedBezierPath64& s : path.subpaths) {
        // A subpath without curves fails, while a path without subpaths passes.
        if (s.curves.empty()) return false;
        for (size_t i = 0; i < s.curves.size(); ++i)
            if (distance(s.curves[i].p3, s.curves[(i + 1) % s.curves.size()].p0) > tolerance) return false;
    }
    return true;
}

}  // namespace pemlark::test
