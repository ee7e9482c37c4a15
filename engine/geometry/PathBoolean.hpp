#pragma once
// The records of the path booleans: crossings between the left and the right operand and the
// overlap analysis built from them. All of it lives for one operation.
#include "engine/geometry/BezierPath.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

struct BezierPath64::Shape::CurveIndex {
    int64_t subpath = 0;
    int64_t curve = 0;
    bool operator==(const CurveIndex&) const = default;
    [[nodiscard]] size_t hash() const {
        return std::hash<int64_t>{}(subpath) * 0x9E3779B97F4A7C15ull ^ std::hash<int64_t>{}(curve);
    }
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::BezierPath64::Shape::CurveIndex> {
    size_t operator()(const pemlark::BezierPath64::Shape::CurveIndex& c) const noexcept { return c.hash(); }
};

namespace pemlark {

// One crossing of a left and a right curve. Shared between the flat list and the per-subpath
// lists of an operation, which is why it is an object.
struct BezierPath64::Intersection {
    // The kind of the boundary piece that starts here and runs along one side to the next
    // crossing on that side.
    enum class IntersectionSegmentType : uint8_t { inside = 0, outside = 1, overlap = 2 };

    int64_t lhsSubpathIndex = 0;
    int64_t rhsSubpathIndex = 0;
    int64_t lhsCurveIndex = 0;
    int64_t rhsCurveIndex = 0;
    double lhsT = 0;
    double rhsT = 0;
    Double2 point;  // the left curve at lhsT
    int64_t orderOnLHSSubpath = 0;
    int64_t orderOnRHSSubpath = 0;
    IntersectionSegmentType nextLHSIntersectionSegmentType = IntersectionSegmentType::overlap;
    IntersectionSegmentType nextRHSIntersectionSegmentType = IntersectionSegmentType::overlap;
    bool bothSidesOfNextLHSOverlapAreWithinShapes = false;
    bool bothSidesOfNextRHSOverlapAreWithinShapes = false;
    bool isDuplicate = false;
    bool isTangential = false;
    // The crossing at the same place on the same subpath, if any.
    std::weak_ptr<Intersection> otherPartialDuplicate;
};

using IntersectionList = std::vector<std::shared_ptr<BezierPath64::Intersection>>;

struct BezierPath64::OverlapData {
    using CurveIndex = Shape::CurveIndex;
    struct Overlap {
        CurveIndex lhsCurve;
        CurveIndex rhsCurve;
        bool operator==(const Overlap&) const = default;
    };
    struct SubpathWithFullOverlap {
        int64_t lhsIndex = 0;
        bool bothSidesInsideShape = false;
        bool operator==(const SubpathWithFullOverlap&) const = default;
    };

    bool aabbOverlap = false;
    std::unordered_set<int64_t> lhsSubpathsWithoutIntersections;
    std::unordered_set<int64_t> rhsSubpathsWithoutIntersections;
    // Sorted by (lhsSubpathIndex, lhsCurveIndex, lhsT).
    IntersectionList intersections;
    // Per left subpath, sorted by (lhsCurveIndex, lhsT).
    std::map<int64_t, IntersectionList> intersectionsSortedOnLHS;
    // Per right subpath, sorted by (rhsCurveIndex, rhsT).
    std::map<int64_t, IntersectionList> intersectionsSortedOnRHS;
    std::vector<SubpathWithFullOverlap> lhsSubpathsWithFullOverlap;
    std::map<int64_t, std::vector<Overlap>> overlapsPerLHSSubpath;
    std::unordered_map<CurveIndex, std::vector<ClosedRange64>> overlappingCurvesOnLHS;
    std::unordered_map<CurveIndex, std::vector<ClosedRange64>> overlappingCurvesOnRHS;
};

}  // namespace pemlark
