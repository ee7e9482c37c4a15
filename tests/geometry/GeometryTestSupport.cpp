/*
 * Builds closed cubic outlines for geometry tests and measures paths by plain sampling. The area,
 * containment and distance measures first turn a path into rings of points with flatten and treat
 * each ring as a closed polygon, so on curved outlines they are close, not exact. The closedness
 * check reads the curves themselves.
 */
#include "GeometryTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark::test {

namespace {

// Distance from a quarter arc's end to its control point as a share of the radius: about 5.52 for
// a radius of 10.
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
    if (reversed) {
        // The list and each curve are both turned round; doing only one would leave ends that miss
        // the next start. The reversed circle still begins at (c.x + r, c.y).
        std::reverse(path.curves.begin(), path.curves.end());
        for (Bezier64& b : path.curves) b = b.reversed();
    }
    return path;
}

ClosedBezierPath64 polygon(const std::vector<Double2>& corners) {
    ClosedBezierPath64 path;
    // The modulo joins the last corner to the first, so callers do not repeat the first corner.
    for (size_t i = 0; i < corners.size(); ++i)
        path.curves.push_back(Bezier64::fromLine(corners[i], corners[(i + 1) % corners.size()]));
    return path;
}

ClosedBezierPath64 rectangle(double x, double y, double w, double h) {
    return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

ClosedBezierPath64 star(Double2 center, double outer, double inner, int points, double rotation) {
    std::vector<Double2> corners;
    for (int i = 0; i < 2 * points; ++i) {
        // For 5 points this gives 10 corners, 36 degrees apart, with the even ones on the outer
        // radius.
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
        // t = 1 is left out because the next curve's t = 0 supplies that point; readers of a ring
        // join its last point to its first.
        for (const Bezier64& c : s.curves)
            for (int i = 0; i < samplesPerCurve; ++i) ring.push_back(c.point(static_cast<double>(i) / samplesPerCurve));
        if (!ring.empty()) rings.push_back(std::move(ring));
    }
    return rings;
}

double evenOddArea(const BezierPath64& path, int rows) {
    auto rings = flatten(path);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& r : rings)
        for (Double2 p : r) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    // Also catches a path without points, where lo is still infinity and hi minus infinity.
    if (!(hi > lo)) return 0;
    double h = (hi - lo) / rows, area = 0;
    std::vector<double> xs;
    for (int row = 0; row < rows; ++row) {
        double y = lo + (row + 0.5) * h;
        xs.clear();
        for (const auto& r : rings) {
            for (size_t i = 0; i < r.size(); ++i) {
                Double2 a = r[i], b = r[(i + 1) % r.size()];
                // Skips level edges, so the division below is never by zero, and counts a corner
                // once where the outline passes through it.
                if ((a.y <= y) == (b.y <= y)) continue;
                xs.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up into filled spans: circles of radius 10 and 5 around 0 give
        // about -10, -5, 5, 10 near the middle, a width of 10.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) area += (xs[i + 1] - xs[i]) * h;
    }
    return area;
}

bool evenOddContains(const BezierPath64& path, Double2 p) {
    bool inside = false;
    for (const auto& r : flatten(path)) {
        for (size_t i = 0; i < r.size(); ++i) {
            Double2 a = r[i], b = r[(i + 1) % r.size()];
            if ((a.y <= p.y) == (b.y <= p.y)) continue;
            // Each crossing to the right of p flips the answer.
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
            // An edge of zero length is measured as the point a.
            double t = l > 0 ? std::clamp(dot(p - a, d) / l, 0.0, 1.0) : 0;
            best = std::min(best, distance(p, a + d * t));
        }
    }
    return best;
}

bool allSubpathsClosed(const BezierPath64& path, double tolerance) {
    for (const ClosedBezierPath64& s : path.subpaths) {
        // A subpath without curves fails, but a path without subpaths passes.
        if (s.curves.empty()) return false;
        for (size_t i = 0; i < s.curves.size(); ++i)
            if (distance(s.curves[i].p3, s.curves[(i + 1) % s.curves.size()].p0) > tolerance) return false;
    }
    return true;
}

}  // namespace pemlark::test
