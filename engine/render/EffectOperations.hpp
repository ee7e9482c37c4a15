#pragma once
// The effect passes' families (blurs, colour effects, the stroke, the flood fill) and what their operations
// share: the intermediate textures shaped like the current target, and the full-target quad
// drawn on an encoder of their own.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/render/RenderOperation.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/gpu/Types.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class RenderContext;
class RenderPipelineState;

void registerBlurOperations(RenderOperationTable& table);
void registerColorEffectOperations(RenderOperationTable& table);
void registerStrokeOperation(RenderOperationTable& table);
// The flood fill, and the callback and debug-marker nodes that run a producer's own code.
void registerFillAndCallbackOperations(RenderOperationTable& table);

// Pipeline set-up of passes of their own: colour attachment 0 alone, no depth.
void onlyAttachmentZero(gpu::RenderPipelineDescriptor& d);

// A texture of the current target's size in the format: shared when that size is the main
// target's, aliased otherwise; no image buffer, not drawable, one level, one sample.
[[nodiscard]] TextureDescriptor intermediateTextureDescriptor(const RenderContext& context,
                                                              TexturePixelFormat pixelFormat);

// A pass of its own on texture alone (store action store), opened on the context's command
// buffer after the context's encoder was ended.
[[nodiscard]] std::shared_ptr<gpu::RenderCommandEncoder> makeIntermediatePass(RenderContext& context,
                                                                              const std::shared_ptr<gpu::Texture>& texture,
                                                                              gpu::LoadAction loadAction);

// Binds the pipeline and the full-target quad and draws it; the caller has bound uniforms and
// textures.
void drawFullTargetQuad(gpu::RenderCommandEncoder& encoder, const RenderPipelineState& pipeline);

// Where a two-pass gaussian of the radius must draw on a target of the size when its content
// changes only within the rectangles: the second (vertical) pass within the reach of them, in
// bands of a tile's height whose runs start at a tile's left edge (so every span starts where a
// full-target draw starts it, and the pixels come out the same) or, for taps a whole number of
// texels apart (which read whole texels wherever a span starts), where the reach starts; the
// first pass over those runs grown by the reach above and below.
struct GaussianBlurRegions {
    std::vector<IntRect> horizontal;
    std::vector<IntRect> vertical;
};
[[nodiscard]] GaussianBlurRegions gaussianBlurRegions(const std::vector<IntRect>& changingWithin, float radius,
                                                      Int2 size, bool wholeTexelTaps = false);

}  // namespace pemlark
