#pragma once
// The step data of the supersampling loop.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/render/TSSAContext.hpp"
#include "engine/render/TargetNodes.hpp"

#include <memory>

namespace pemlark {

struct TSSAContext::RenderIterationData {
    std::shared_ptr<const IRenderTarget> target;  // the step draws into it
    BeginDisplaySegmentNode beginDisplaySegmentNode;  // opens a segment on target; pushed first
    AffineTransform aaOffset;  // composed after the world-to-target transform
    TSSAContext aaContext;
};

}  // namespace pemlark
