#pragma once
// Implicit lines a·x + b·y + c = 0 in single and double precision, and a line segment with its
// tests against lines and triangles.
#include "engine/foundation/Simd.hpp"

#include <optional>

namespace pemlark {

struct Line {
    float a = 0, b = 0, c = 0;

    constexpr Line() = default;
    constexpr Line(float a_, float b_, float c_) : a(a_), b(b_), c(c_) {}
    // The line through p0 and p1. Coefficients all below 0.01 (signed) are scaled by 100;
    // the line is the same either way.
    Line(Float2 p0, Float2 p1);

    bool operator==(const Line&) const = default;

    // Signed: positive on the side the normal (a, b) points to.
    [[nodiscard]] float distance(Float2 p) const;
    // Nothing for parallel or nearly parallel lines (|det| ≤ 1e-5).
    [[nodiscard]] std::optional<Float2> intersection(const Line& other) const;
};

struct Line64 {
    double a = 0, b = 0, c = 0;

    constexpr Line64() = default;
    constexpr Line64(double a_, double b_, double c_) : a(a_), b(b_), c(c_) {}
    // The line through p0 and p1, never rescaled.
    constexpr Line64(Double2 p0, Double2 p1) : a(p0.y - p1.y), b(p1.x - p0.x), c(p0.x * p1.y - p1.x * p0.y) {}
    // Nothing when the two points are equal.
    static std::optional<Line64> safeBetween(Double2 p0, Double2 p1);

    bool operator==(const Line64&) const = default;

    [[nodiscard]] double distance(Double2 p) const;
    [[nodiscard]] std::optional<Double2> intersection(const Line64& other) const;
};

struct LineSegment {
    struct Intersection {
        Double2 pt;
        double t = 0;  // parameter on the segment, in [0, 1]
        bool operator==(const Intersection&) const = default;
    };

    Double2 p0;
    Double2 p1;
    Line64 line;

    constexpr LineSegment() = default;
    constexpr LineSegment(Double2 p0_, Double2 p1_) : p0(p0_), p1(p1_), line(p0_, p1_) {}

    // The crossing with a line when it lies on the segment.
    [[nodiscard]] std::optional<Intersection> intersection(const Line64& other) const;
    // Parameter of a point known to lie on the line through p0 and p1, measured along the
    // larger coordinate difference.
    static double getIntersectionT(Double2 intersectionPoint, Double2 p0, Double2 p1);
    // Distance from p to the segment p0–p1.
    static float distance(Float2 p, Float2 p0, Float2 p1);
    // Whether the segment meets the boundary of the triangle t0 t1 t2 (touching counts); a
    // segment wholly inside the triangle does not.
    [[nodiscard]] bool intersectsTriangle(Double2 t0, Double2 t1, Double2 t2) const;
};

}  // namespace pemlark
