#pragma once
// Shared by the PathBoolean and Cut files only.
#include "engine/geometry/BoxBands.hpp"
#include "engine/geometry/ClosedBezierPath+Rays.hpp"
#include "engine/geometry/PathBoolean.hpp"

#include <optional>
#include <vector>

namespace pemlark::path_boolean {

using Intersection = BezierPath64::Intersection;
using SegmentType = Intersection::IntersectionSegmentType;
using Location = ClosedBezierPath64::Location;
using Shape = BezierPath64::Shape;

// Two crossing points closer than this are at the same place.
constexpr double SAME_POINT = 0.0002;
// Two parameters on one curve closer than this are at the same place.
constexpr double SAME_PARAMETER = 0.005;
// A parameter this close to 0 or 1 is at a curve end.
constexpr double CURVE_END = 0.01;

enum class Side : uint8_t { lhs, rhs };

inline Side opposite(Side s) { return s == Side::lhs ? Side::rhs : Side::lhs; }
inline int64_t subpathOn(const Intersection& x, Side s) { return s == Side::lhs ? x.lhsSubpathIndex : x.rhsSubpathIndex; }
inline int64_t curveOn(const Intersection& x, Side s) { return s == Side::lhs ? x.lhsCurveIndex : x.rhsCurveIndex; }
inline double tOn(const Intersection& x, Side s) { return s == Side::lhs ? x.lhsT : x.rhsT; }
inline int64_t orderOn(const Intersection& x, Side s) { return s == Side::lhs ? x.orderOnLHSSubpath : x.orderOnRHSSubpath; }
inline Location locationOn(const Intersection& x, Side s) { return {curveOn(x, s), tOn(x, s)}; }
inline SegmentType typeOn(const Intersection& x, Side s) {
    return s == Side::lhs ? x.nextLHSIntersectionSegmentType : x.nextRHSIntersectionSegmentType;
}

// Whether b lies at the same place as its predecessor a on one side: equal locations, or
// points closer than SAME_POINT on the same curve or across the joint of adjacent curves.
bool atSamePlace(const Intersection& a, const Intersection& b, Side side);
// The joint that closes a subpath: one of the two on curve 0 near t = 0, the other near t = 1.
bool atClosingJoint(const Intersection& last, const Intersection& first, Side side);

// Shape::contains for the span of one operation, through strips of the subpath and curve
// boxes: the same answers, visiting only the subpaths and curves near the point.
class ShapeContainment {
public:
    explicit ShapeContainment(const Shape& shape);
    ShapeContainment(const ShapeContainment&) = delete;
    ShapeContainment& operator=(const ShapeContainment&) = delete;

    [[nodiscard]] bool contains(Double2 p) const;
    // What the one ray from p in the direction counts: the winding number under the winding
    // rule, else how many subpaths hold p; contains() reads the same count, inside when it is
    // non-zero (winding) or odd (even-odd).
    [[nodiscard]] int64_t depthAlong(Double2 p, RayDirection direction) const;
    [[nodiscard]] bool insideAt(int64_t depth) const {
        return mShape.fillRule == BezierFillRule::evenOdd ? depth % 2 != 0 : depth != 0;
    }
    [[nodiscard]] const Shape& shape() const { return mShape; }

private:
    const Shape& mShape;
    std::optional<BoxBands> mSubpathBands;
    std::vector<ClosedBezierPath64::RayIndex> mRayIndices;  // per subpath
};

// The overlap analysis with the containment of both operands at hand. The walk never uses the
// right side's overlap pieces, so it may leave their both-sides flags uncomputed (false).
BezierPath64::OverlapData overlapData(const ShapeContainment& lhs, const ShapeContainment& rhs,
                                      BezierPath64::ShapeCombineOptions options, bool rightOverlapFlags);

// The unit normal (−ty, tx) of the curve at t; zero for a zero tangent.
Double2 unitNormal(const Bezier64& curve, double t);

// Appends the boundary from one location to another along a subpath's curves, reversed when
// walking backwards. Degenerate pieces are skipped.
void appendSubpathPiece(Location from, Location to, bool reversed, const std::vector<Bezier64>& curves,
                        std::vector<Bezier64>& into);
// The part [lower, upper] of a curve.
Bezier64 cutOut(const Bezier64& curve, double lower, double upper);

}  // namespace pemlark::path_boolean
