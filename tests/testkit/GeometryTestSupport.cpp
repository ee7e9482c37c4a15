#include "tests/testkit/GeometryTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark::test {

namespace {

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
        std::reverse(path.curves.begin(), path.curves.end());
        for (Bezier64& b : path.curves) b = b.reversed();
    }
    return path;
}

ClosedBezierPath64 ellipse(Double2 c, double rx, double ry, double rotation, bool reversed) {
    ClosedBezierPath64 path = circle({0, 0}, 1, reversed);
    double cs = std::cos(rotation), sn = std::sin(rotation);
    auto map = [&](Double2 p) { return c + Double2(cs * p.x * rx - sn * p.y * ry, sn * p.x * rx + cs * p.y * ry); };
    for (Bezier64& b : path.curves) b = {map(b.p0), map(b.p1), map(b.p2), map(b.p3)};
    return path;
}

ClosedBezierPath64 polygon(const std::vector<Double2>& corners) {
    ClosedBezierPath64 path;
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

double evenOddArea(const BezierPath64& path, int rows) {
    auto rings = flatten(path);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& r : rings)
        for (Double2 p : r) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    if (!(hi > lo)) return 0;
    double h = (hi - lo) / rows, area = 0;
    std::vector<double> xs;
    for (int row = 0; row < rows; ++row) {
        double y = lo + (row + 0.5) * h;
        xs.clear();
        for (const auto& r : rings) {
            for (size_t i = 0; i < r.size(); ++i) {
                Double2 a = r[i], b = r[(i + 1) % r.size()];
                if ((a.y <= y) == (b.y <= y)) continue;
                xs.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        }
        std::sort(xs.begin(), xs.end());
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
    std::vector<Crossing> xs;
    for (int row = 0; row < rows; ++row) {
        double y = lo + (row + 0.5) * h;
        xs.clear();
        for (int operand = 0; operand < 2; ++operand)
            for (const auto& r : operand == 0 ? ringsA : ringsB)
                for (size_t i = 0; i < r.size(); ++i) {
                    Double2 p = r[i], q = r[(i + 1) % r.size()];
                    if ((p.y <= y) == (q.y <= y)) continue;
                    xs.push_back({p.x + (y - p.y) / (q.y - p.y) * (q.x - p.x), operand, q.y > p.y ? 1 : -1});
                }
        std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int64_t winding[2] = {0, 0};
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding[xs[i].operand] += xs[i].direction;
            if (inside(winding[0], winding[1])) area += (xs[i + 1].x - xs[i].x) * h;
        }
    }
    return area;
}

double windingArea(const BezierPath64& path, int rows) {
    return windingArea(path, BezierPath64(), [](int64_t w, int64_t) { return w != 0; }, rows);
}

bool evenOddContains(const BezierPath64& path, Double2 p) {
    bool inside = false;
    for (const auto& r : flatten(path)) {
        for (size_t i = 0; i < r.size(); ++i) {
            Double2 a = r[i], b = r[(i + 1) % r.size()];
            if ((a.y <= p.y) == (b.y <= p.y)) continue;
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
            double t = l > 0 ? std::clamp(dot(p - a, d) / l, 0.0, 1.0) : 0;
            best = std::min(best, distance(p, a + d * t));
        }
    }
    return best;
}

bool allSubpathsClosed(const BezierPath64& path, double tolerance) {
    for (const ClosedBezierPath64& s : path.subpaths) {
        if (s.curves.empty()) return false;
        for (size_t i = 0; i < s.curves.size(); ++i)
            if (distance(s.curves[i].p3, s.curves[(i + 1) % s.curves.size()].p0) > tolerance) return false;
    }
    return true;
}

}  // namespace pemlark::test
