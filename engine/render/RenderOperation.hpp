#pragma once
// What the Renderer calls for each node: one operation object per node kind, kept in a table
// indexed by the kind's raw value. Operations are made once with the table, live as long as the
// Renderer, keep their caches (pipeline states) in their own fields without locks, and run on
// the rendering queue only.
#include "engine/render/RenderNodeType.hpp"

#include <array>
#include <memory>

namespace pemlark {

class AnyRenderNode;
class RenderContext;

class RenderOperation {
public:
    virtual ~RenderOperation() = default;
    // Encodes the node (of the operation's own kind) through the context.
    virtual void render(const AnyRenderNode& node, RenderContext& context) = 0;
};

// One slot per RenderNodeType raw value; an empty slot draws nothing.
using RenderOperationTable = std::array<std::shared_ptr<RenderOperation>, RENDER_NODE_TYPE_COUNT>;

// The table of every operation family, in the order the families fill it: the composite family
// first (its operation also takes every slot no other family claims), then each family its own
// kinds.
[[nodiscard]] RenderOperationTable makeRenderOperationTable();

// Each family fills its kinds' slots.
void registerCompositeOperations(RenderOperationTable& table);
void registerTargetOperations(RenderOperationTable& table);
void registerBlitOperations(RenderOperationTable& table);
void registerEffectOperations(RenderOperationTable& table);
// The editor's overlays, the brush and fill-tool passes, and video frames.
void registerOverlayOperations(RenderOperationTable& table);
void registerToolPassOperations(RenderOperationTable& table);
// Brush stamping and the brush atlas composite.
void registerBrushOperations(RenderOperationTable& table);
void registerVideoOperation(RenderOperationTable& table);
// Vector shapes drawn on the GPU.
void registerGPUVectorOperations(RenderOperationTable& table);
// text, shape and combinedVector: drawn on the CPU (VectorOperations.cpp)
void registerVectorOperations(RenderOperationTable& table);

}  // namespace pemlark
