#pragma once
// The step data of the supersampling loop, and where its steps can differ.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/TSSAContext.hpp"
#include "engine/render/TargetNodes.hpp"

#include <memory>
#include <optional>
#include <span>

namespace pemlark {

struct TSSAContext::RenderIterationData {
    std::shared_ptr<const IRenderTarget> target;  // the step draws into it
    BeginDisplaySegmentNode beginDisplaySegmentNode;  // opens a segment on target; pushed first
    AffineTransform aaOffset;  // composed after the world-to-target transform
    TSSAContext aaContext;
};

// Whether the steps after the first are needed, and the rectangle of the target outside which
// each of them draws the first step's pixels (none: anywhere).
struct TSSAContext::LaterSteps {
    bool needed = true;
    std::optional<IntRect> differWithin;
};

// The pixels of a target of the size that the nodes, as the first (unjittered) step recorded them
// into that target, can draw otherwise under a jitter of less than half a pixel: the reach of
// every drawing node other than clears, vector shapes on whole pixels and composites that every
// step draws the same (groups by their children), padded and cut to the target. Nodes of nested
// segments drawing into textures of their own count through the composite that brings their
// texture in. Empty when nothing can differ; none when a node's reach is not known (deformed
// composites, a change of target, kinds the walk does not bound).
[[nodiscard]] std::optional<IntRect> areaWhereJitteredStepsDiffer(std::span<const AnyRenderNode> nodes, Int2 targetSize);

}  // namespace pemlark
