#pragma once
// The picture gizmos draw their handles with: a texture (the interface atlas) and the unit quad,
// centred on the origin with side 1, that selects the handle's slice of it.
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

// The slices of the interface atlas, by the atlas's own numbers.
enum class GizmoHandleImageKey : int64_t {
    handle = 0,
    pathControlHandle = 1,
    motionPathControlHandle = 2,
    motionPathTweenedPosition = 3,
    gradientHandle = 4,
    pivotHandle = 5,
    cropCornerHandle = 6,
    cropEdgeHandle = 7,
};

struct GizmoHandleImage {
    TextureHandle texture;
    std::shared_ptr<const Geometry<CompositeVertex>> quad;
};

}  // namespace pemlark
