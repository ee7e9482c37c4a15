#pragma once
// Closed loops of cubic curves: the p3 of each curve is the p0 of the next and the last curve
// ends at the p0 of the first. Nothing enforces the loop; the operations assume it.
// ClosedBezierPath (single precision) is stored and drawn; ClosedBezierPath64 is what the
// geometry works on.
#include "engine/geometry/Bezier64.hpp"
#include "engine/geometry/CubicBezier.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

struct ClosedBezierPath64;
struct Polygon;

// How overlapping subpaths fill; BezierPath64::FillRule.
enum class BezierFillRule : uint8_t { evenOdd = 0, winding = 1 };

struct ClosedBezierPath {
    std::vector<CubicBezier> curves;

    bool operator==(const ClosedBezierPath& other) const {
        return curves.data() == other.curves.data() ? curves.size() == other.curves.size() : curves == other.curves;
    }

    // Every curve rounded to single precision, in the same order.
    static ClosedBezierPath from64(const ClosedBezierPath64& path);
};

// Axis-aligned rays of the crossing test.
enum class RayDirection : uint8_t { positiveX = 0, negativeX = 1, negativeY = 2, positiveY = 3 };

// Index arithmetic on a loop of n curves (n ≥ 1), going forward around the loop.
// How many curves the stretch from startIndex to endIndex covers, both included.
int64_t numberOfCurvesBetween(std::span<const Bezier64> curves, int64_t startIndex, int64_t endIndex);
// The middle curve of that stretch.
int64_t midCurveIndexInClosedRange(std::span<const Bezier64> curves, int64_t startIndex, int64_t endIndex);

struct ClosedBezierPath64 {
    // The point at parameter t of curve number `curve`; ordered by curve, then t.
    struct Location {
        int64_t curve = 0;
        double t = 0;
        bool operator==(const Location&) const = default;
        auto operator<=>(const Location&) const = default;
    };

    std::vector<Bezier64> curves;

    bool operator==(const ClosedBezierPath64& other) const {
        return curves.data() == other.curves.data() ? curves.size() == other.curves.size() : curves == other.curves;
    }

    // `curve` must be a valid index.
    [[nodiscard]] Double2 operator[](Location location) const;

    [[nodiscard]] int64_t numberOfCurvesBetween(int64_t startIndex, int64_t endIndex) const {
        return pemlark::numberOfCurvesBetween(curves, startIndex, endIndex);
    }
    [[nodiscard]] int64_t midCurveIndexInClosedRange(int64_t startIndex, int64_t endIndex) const {
        return pemlark::midCurveIndexInClosedRange(curves, startIndex, endIndex);
    }
    // A location about halfway along the stretch from start to end, weighted by curve lengths;
    // an end before the start runs once around the loop.
    static Location midLocationInClosedRange(std::span<const Bezier64> curves, Location startLocation, Location endLocation);

    // ClosedBezierPath+Rays.hpp.
    struct RayIndex;

    // Whether p is inside under the fill rule. windingOut, when given, receives the winding
    // number of the ray that decided (0 under the even-odd rule). `index`, when given, is
    // RayIndex::of(*this) and only speeds the test up.
    [[nodiscard]] bool contains(Double2 p, BezierFillRule fillRule, int64_t* windingOut = nullptr,
                                const RayIndex* index = nullptr) const;
    // Crossings of the ray from p in the direction with the curves; winding is increased by
    // the signed crossing sum. Odd crossings, or a non-zero sum when computeWinding is set.
    // `exact`, when given, is set to whether the lines of straight curves alone decided every
    // curve the ray may meet (each crossed clearly inside, at an angle, or kept clearly away):
    // then the count is the true one and no other ray can correct it.
    [[nodiscard]] bool rayCrossings(RayDirection direction, bool computeWinding, int64_t& winding, Double2 p,
                                    const RayIndex* index = nullptr, bool* exact = nullptr) const;

    // Defined with the polygons of shapes (BezierPath64+Shape.cpp).
    [[nodiscard]] Polygon controlPolygon() const;
    [[nodiscard]] Polygon approximatingPolygon() const;
    [[nodiscard]] Rect64 controlPolygonAABB() const { return pemlark::controlPolygonAABB(curves); }
    struct ThreePoints {
        Double2 p0, p1, p2;
    };
    [[nodiscard]] std::optional<ThreePoints> getThreePointsOnPath() const;
    // At least two of the three points inside by the even-odd rule.
    [[nodiscard]] bool containsMajority(Double2 a, Double2 b, Double2 c) const;
};

}  // namespace pemlark
