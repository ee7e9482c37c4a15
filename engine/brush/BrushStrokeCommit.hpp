#pragma once
// The commit of a Brush's pixel stroke: the stroke textures of the main pair and of every
// symmetry pair composited into the surface region the stroke touched, with the commit blend
// mode, the stroke's opacity, the per-stroke grain and auto fill, inside a display segment over
// the region; each stroke texture is given back behind its composite. A part of its Brush, made
// and owned by it (the brush outlives it); it only records nodes, on the brush's thread.
#include "engine/brush/Forward.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/BlendMode.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class AnyRenderNode;
class RenderQueue;
class Texture;

class BrushStrokeCommit {
public:
    explicit BrushStrokeCommit(Brush& brush) : mBrush(brush) {}
    BrushStrokeCommit(const BrushStrokeCommit&) = delete;
    BrushStrokeCommit& operator=(const BrushStrokeCommit&) = delete;

    // The stroke textures of every pair composited into region of surface (surfaceHandle names
    // it and carries a capture the commit gives back), with the blend mode, the stroke's opacity,
    // the per-stroke grain and auto fill, inside a display segment over region; each stroke
    // texture is given back and forgotten.
    void commitStroke(RenderQueue& queue, const std::shared_ptr<Texture>& surface, const IntRect& region,
                      const TextureHandle& surfaceHandle, BlendMode blendMode);
    // The composite of one context's stroke texture (a group with its auto fill and the mask when
    // it fills), then the release of the stroke texture and, for per-stroke grain, of a capture
    // of the grain; nothing without a stroke texture.
    void pushStrokeTextureComposite(SingleBrushContext& context, BlendMode blendMode, bool alphaLock,
                                    bool dualBrushComposite, std::vector<AnyRenderNode>& nodes, float opacity);

private:
    Brush& mBrush;
};

}  // namespace pemlark
