#pragma once
// Turns a render graph into the flat list the operations execute: nodes outside display segments
// pass through; each outermost segment is optimised. The optimiser draws composite groups straight
// into their parent where their effect folds into the children, else through a temporary target
// that is composited and handed back; resolves nested segments on their own; and expands mask
// markers into a mask texture, target switches, an optional composite of the mask and one alpha
// mask. Rendering queue only; creates nodes and future handles, no GPU work.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/render/RenderNode.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pemlark {

class IRenderTarget;
class SizedFutureTextureHandle;
struct RenderGraph;

struct OptimizationStats {
    int64_t finalNodeCount = 0;
    int64_t optimizedGroupsCount = 0;    // replaced by a child, flattened, or empty
    int64_t unoptimizedGroupsCount = 0;  // drawn through a temporary target
    int64_t numberOfTemporaryRenderTargets = 0;
    int64_t numberOfTemporaryRenderTargetsForMasking = 0;
    bool operator==(const OptimizationStats&) const = default;
};

struct OptimizationResult {
    std::vector<AnyRenderNode> nodes;
    OptimizationStats stats;
    bool containsGPUVectorNodes = false;
};

// Appends the linear nodes of the graph to `into`; true when they contain GPU vector nodes.
bool linearizeRenderGraph(const RenderGraph& graph, std::vector<AnyRenderNode>& into);

// The segment's nodes (without its begin and end) on `target`. With a future root handle the
// segment draws into that texture, created first when `futureRootTargetNeedTempTarget`.
OptimizationResult optimizeDisplaySegment(std::span<const AnyRenderNode> nodes,
                                          std::shared_ptr<const IRenderTarget> target, Int2 targetSize,
                                          TexturePixelFormat pixelFormat,
                                          std::shared_ptr<SizedFutureTextureHandle> futureRootTargetHandle,
                                          bool futureRootTargetNeedTempTarget);

}  // namespace pemlark
