#pragma once
// The stroke rendering of a Brush: the shape atlas of each context, the stroke textures a pixel
// stroke is stamped into, the stamping of the marks made since the last call (into the stroke
// textures, or the surface for wet and vector strokes) and the wet-mix passes that pick up paint
// before each chunk of a wet stroke. A part of its Brush, made and owned by it (the brush outlives
// it); it only records nodes, on the brush's thread.
#include "engine/brush/Forward.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/BrushMark.hpp"

#include <vector>

namespace pemlark {

class RenderQueue;
struct BrushNode;
struct VectorShapeNode;

class BrushStrokeRenderer {
public:
    explicit BrushStrokeRenderer(Brush& brush) : mBrush(brush) {}
    BrushStrokeRenderer(const BrushStrokeRenderer&) = delete;
    BrushStrokeRenderer& operator=(const BrushStrokeRenderer&) = delete;

    // Records, for every context in the order of brushes(), its shape atlas when flagged, the
    // clear of a fresh stroke texture, the auto fill of shape assist and the stamping of the marks
    // made since the last call (in chunks, each after a wet-mix pass, for wet strokes that are not
    // real-time). Predicted marks are never stamped. A context without its target (no surface for
    // wet strokes, no stroke texture otherwise) ends the call: the marks wait for a later one.
    void renderBrushStroke(RenderQueue& queue);
    // The context's shape atlas into a new atlas texture, when flagged and laid out.
    void renderShapeAtlasIfNeeded(SingleBrushContext& context, RenderQueue& queue);
    // The paint picked up under one mark into the context's first colour texture (made on first
    // use), and on the stroke's first pass copied into the second.
    void renderWetMix(RenderQueue& queue, SingleBrushContext& context, const BrushMark& mark,
                      const WetMixMark& wetMixMark);
    // A BrushNode stamping the marks with the context's atlas, grain and settings and the
    // brush's strength, alpha lock and mask; for a wet stroke, with its colour pair.
    [[nodiscard]] BrushNode stampNode(const SingleBrushContext& context, std::vector<BrushMark> marks,
                                      const AffineTransform& projection) const;
    // The closed polygon through the positions of the context's marks, filled with the primary
    // colour, in the context's own space (through its symmetry transform for a copy).
    [[nodiscard]] VectorShapeNode autoFillShapeNode(const SingleBrushContext& context) const;

    // A fresh stroke texture the size and format of the surface, flagged to be cleared.
    void makeStrokeTexture(SingleBrushContext& context, const TextureHandle& surface);
    // The atlas layout rule: kept while its metadata matches the surface's flips and the
    // context's shape flips and anti-aliasing, else laid out anew and flagged for rendering.
    void updateShapeAtlas(SingleBrushContext& context);
    // Lays out the context's atlas when it has none.
    void ensureShapeAtlas(SingleBrushContext& context);

private:
    // Stamps the new marks of one context; false when the context's target is missing.
    bool renderContextStroke(SingleBrushContext& context, RenderQueue& queue);

    Brush& mBrush;
};

}  // namespace pemlark
