#pragma once
// The picture gizmos draw their handles with: a texture (the interface atlas) and the unit quad,
// centred on the origin with side 1, that selects the handle's slice of it.
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <memory>

namespace pemlark {

struct GizmoHandleImage {
    TextureHandle texture;
    std::shared_ptr<const Geometry<CompositeVertex>> quad;
};

}  // namespace pemlark
