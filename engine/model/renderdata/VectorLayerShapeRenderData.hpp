#pragma once
// The evaluated shapes of a vector layer: what its render data holds for a frame and what the
// engine's geometry cache keeps per layer, one array shared by both until bones deform a frame's
// copy.
#include "engine/foundation/CopyOnWrite.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/GPUVectorNode.hpp"

#include <optional>
#include <vector>

namespace pemlark {

// The evaluated geometry of one shape.
struct VectorLayerShapeRenderData {
    Path path;                               // deformed by bones after skinning
    std::optional<VectorShape> vectorShape;  // the drawable form
    GPUVectorCacheHandle gpuCacheHandle;     // keeps the shape's vertex data between frames; none: found by geometry
};

using VectorLayerShapeList = CopyOnWrite<std::vector<VectorLayerShapeRenderData>>;

}  // namespace pemlark
