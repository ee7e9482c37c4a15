#pragma once
// A vector shape drawn on the GPU from vertex data tessellated once and kept by the GPU vector
// buffer manager. Display-segment optimisation reads its blend mode; the GPU vector operation
// draws it.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Handle.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/RenderNode.hpp"

#include <memory>
#include <optional>

namespace pemlark {

struct GPUVectorBufferHandleCacheEntry;
// An owner's slot in the buffer manager's cache (GPUVectorBufferManager::makeBufferHandle()).
using GPUVectorCacheHandle = std::shared_ptr<const ConstShared<Handle<GPUVectorBufferHandleCacheEntry>>>;

struct GPUVectorNode final : RenderNodeOf<GPUVectorNode, RenderNodeType::gpuVector> {
    VectorShape shape;
    float opacity = 1;  // 0...1
    BlendMode blendMode = BlendMode::normal;
    AffineTransform mv;  // model coordinates to target pixels
    std::optional<RGBColor> tint;  // replaces every fill and stroke colour and gradient
    bool selectionIdRendering = false;  // alpha forced to 1, no composite group
    GPUVectorCacheHandle cacheHandle;   // none: found by the shape's geometry
};

}  // namespace pemlark
