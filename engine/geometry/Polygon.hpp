#pragma once
// A closed polygon: the last corner connects back to the first.
#include "engine/foundation/Rect64.hpp"
#include "engine/foundation/Simd.hpp"

#include <vector>

namespace pemlark {

struct Polygon {
    std::vector<Double2> corners;

    bool operator==(const Polygon&) const = default;

    // Crossing-number test; points on an edge or a corner count as inside. Fewer than three
    // corners contain nothing.
    [[nodiscard]] bool contains(Double2 p) const;
    // Bounds of the corners (NaN coordinates ignored against numbers); zero for no corners.
    [[nodiscard]] Rect64 AABB() const;
};

}  // namespace pemlark
