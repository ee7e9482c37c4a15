#pragma once
// What the containment rays of one closed path can know before they are cast: the boxes of its
// curves, strips of those boxes, and which curves run steadily along their chord.
#include "engine/geometry/BoxBands.hpp"
#include "engine/geometry/ClosedBezierPath.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

struct ClosedBezierPath64::RayIndex {
    std::vector<Rect64> boxes;             // per curve: controlPolygonBounds()
    std::vector<uint8_t> steadyChord;      // per curve: runsSteadilyAlongChord()
    std::optional<BoxBands> bands;         // of boxes, when banding pays

    // Holds the path's curves as they are now; the path must not change while it is used.
    static RayIndex of(const ClosedBezierPath64& path);
};

}  // namespace pemlark
