/*
 * Lines are kept as the coefficients of a·x + b·y + c = 0, and both precisions share one template
 * for crossings. A segment first crosses its whole line with the other one, then checks that the
 * point falls between its ends. The triangle test computes no crossing points and decides from the
 * signs of orientations.
 */
#include "engine/foundation/Line.hpp"

#include <cmath>

namespace pemlark {

namespace {

template <class T, class L>
std::optional<Simd2<T>> intersectionOf(const L& self, const L& other) {
    T det = self.a * other.b - self.b * other.a;
    // Written as a negated > so that a NaN determinant also gives nothing.
    if (!(std::abs(det) > T(0.00001))) return std::nullopt;
    return Simd2<T>{(self.b * other.c - other.b * self.c) / det, (other.a * self.c - self.a * other.c) / det};
}

// Orientation of p against the directed line a→b.
inline double orientation(Double2 a, Double2 b, Double2 p) {
    return (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
}

}  // namespace

Line::Line(Float2 p0, Float2 p1) : a(p0.y - p1.y), b(p1.x - p0.x), c(p0.x * p1.y - p1.x * p0.y) {
    if (a < 0.01f && b < 0.01f && c < 0.01f) {
        a *= 100;
        b *= 100;
        c *= 100;
    }
}

float Line::distance(Float2 p) const { return (a * p.x + b * p.y + c) / std::sqrt(a * a + b * b); }

std::optional<Float2> Line::intersection(const Line& other) const { return intersectionOf<float>(*this, other); }

std::optional<Line64> Line64::safeBetween(Double2 p0, Double2 p1) {
    // Equal points would make a, b and c all zero, and distance() would then divide zero by zero.
    if (p0 == p1) return std::nullopt;
    return Line64(p0, p1);
}

double Line64::distance(Double2 p) const { return (a * p.x + b * p.y + c) / std::sqrt(a * a + b * b); }

std::optional<Double2> Line64::intersection(const Line64& other) const {
    return intersectionOf<double>(*this, other);
}

double LineSegment::getIntersectionT(Double2 point, Double2 p0, Double2 p1) {
    Double2 d = p1 - p0;
    // Using the larger difference keeps a vertical segment from dividing by zero: from (0, 0) to
    // (2, 10), the point (1, 5) gives 5 / 10 = 0.5.
    if (std::abs(d.x) < std::abs(d.y)) return (point.y - p0.y) / d.y;
    return (point.x - p0.x) / d.x;
}

// The crossing comes from line but t from p0 and p1, so the three must be changed together.
std::optional<LineSegment::Intersection> LineSegment::intersection(const Line64& other) const {
    auto pt = line.intersection(other);
    if (!pt) return std::nullopt;
    double t = getIntersectionT(*pt, p0, p1);
    if (!(t >= 0 && t <= 1)) return std::nullopt;
    return Intersection{*pt, t};
}

float LineSegment::distance(Float2 p, Float2 p0, Float2 p1) {
    Float2 d = p1 - p0;
    float lengthSq = dot(d, d);
    Float2 closest = p0;
    if (lengthSq > 0) {
        // For the segment (0, 0)–(4, 0) and p = (7, 4), t is 28 / 16 = 1.75, so the closest point
        // is p1 and the distance 5.
        float t = dot(p - p0, d) / lengthSq;
        if (t < 0) closest = p0;
        else if (t > 1) closest = p1;
        else closest = p0 + d * t;
    }
    return length(p - closest);
}

bool LineSegment::intersectsTriangle(Double2 t0, Double2 t1, Double2 t2) const {
    struct Edge { Double2 a, b, opposite; };
    const Edge edges[3] = {{t0, t1, t2}, {t1, t2, t0}, {t2, t0, t1}};
    double s0[3], s1[3];
    for (int k = 0; k < 3; ++k) {
        double side = orientation(edges[k].a, edges[k].b, edges[k].opposite);
        // Multiplying by the opposite corner's orientation makes positive mean the inner side for
        // either winding of the triangle.
        s0[k] = side * orientation(edges[k].a, edges[k].b, p0);
        s1[k] = side * orientation(edges[k].a, edges[k].b, p1);
        if (s0[k] < 0 && s1[k] < 0) return false;  // both ends beyond this edge
    }
    double o0 = orientation(p0, p1, t0), o1 = orientation(p0, p1, t1), o2 = orientation(p0, p1, t2);
    double l01 = o0 * o1, l12 = o1 * o2;
    if (l01 > 0 && l12 > 0) return false;  // all corners on one side of the segment's line
    for (int k = 0; k < 3; ++k)
        if (s0[k] == 0 && s1[k] == 0) return true;
    for (int k = 0; k < 3; ++k)
        if (s0[k] <= 0 && s1[k] <= 0) return true;
    if (l01 >= 0 && l12 >= 0) return true;
    for (int k = 0; k < 3; ++k)
        if (!(s0[k] > 0 && s1[k] > 0)) return true;
    return false;  // both ends strictly inside
}

}  // namespace pemlark
