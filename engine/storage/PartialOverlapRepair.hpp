#pragma once
// The values of the partial-overlap repair (ProjectManager+PartialOverlaps.cpp): where one curve
// of a layer's working list is to be cut, keyed by the curve.
#include "engine/foundation/Simd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace pemlark {

// One curve of the working list: shape, closed path within it, curve within that path.
struct PartialOverlapIndex {
    int64_t shapeIndex = 0;
    int64_t subpathIndex = 0;
    int64_t curveIndex = 0;

    bool operator==(const PartialOverlapIndex&) const = default;
    [[nodiscard]] size_t hash() const;
};

// A cut of a curve at parameter t; point is the vertex both meeting outlines receive.
struct CurveModificationSplit {
    float t = 0;
    Float2 point;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::PartialOverlapIndex> {
    size_t operator()(const pemlark::PartialOverlapIndex& i) const { return i.hash(); }
};

namespace pemlark {
using PartialOverlapSplits = std::unordered_map<PartialOverlapIndex, std::vector<CurveModificationSplit>>;
}  // namespace pemlark
