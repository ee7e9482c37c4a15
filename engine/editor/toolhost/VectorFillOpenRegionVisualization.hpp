#pragma once
// The outline of an open vector-fill region that the fill tool shows and that fades out: fully
// opaque for the first half of the fade, then linearly to nothing. A plain value the Editor keeps.
#include "engine/geometry/VectorShape.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "platform/foundation/Date.hpp"

namespace pemlark {

struct VectorFillOpenRegionVisualization {
    VectorShape shape;
    Date presentationStartTime;
    double fadeDuration = 0;  // seconds
    GPUVectorCacheHandle cacheHandle;  // the shape's tessellation between frames

    // The opacity t seconds after it was shown (t taken as its absolute value).
    [[nodiscard]] float alpha(double t) const;
};

}  // namespace pemlark
