#pragma once
// The live display of a Brush's stroke: the surface with every context's stroke texture and
// predicted marks composited in place of the layer, the outline of the brush shape at the newest
// mark, and the hover mark between strokes. A part of its Brush, made and owned by it (the brush
// outlives it); it only records nodes, on the brush's thread.
#include "engine/brush/Forward.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/BrushMark.hpp"

#include <cstdint>
#include <vector>

namespace pemlark {

class AnyRenderNode;
class RenderQueue;
enum class TextureFilteringMode : uint8_t;

// How the live display shows one context's stroke: its composite's opacity, blend mode and flags.
struct StrokeDisplayOptions {
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    bool alphaLock = false;
    bool dualBrushComposite = false;
    // Where the group may draw in clip space: what it shows and all it is blended with.
    Rect clipBounds;
};

// Where the live display draws: surface pixels into the target's pixels and into clip space, the
// shared unit quad into clip space, and the filtering of the stroke textures.
struct StrokeDisplaySpace {
    AffineTransform surfaceToScreen;
    AffineTransform quadToClip;
    AffineTransform surfaceToClip;
    TextureFilteringMode textureFiltering;
};

class BrushStrokeDisplay {
public:
    explicit BrushStrokeDisplay(Brush& brush) : mBrush(brush) {}
    BrushStrokeDisplay(const BrushStrokeDisplay&) = delete;
    BrushStrokeDisplay& operator=(const BrushStrokeDisplay&) = delete;

    // Records the surface with the live stroke (the stroke textures and the predicted marks)
    // composited onto the current target in place of the layer, with the layer's opacity and
    // blend mode, then the cursor outline at the newest mark.
    // surfaceGeometryMat: the shared unit quad into surface pixels; surfaceToScreen: surface
    // pixels into the target's; projection: the target's pixels into its clip space.
    void renderBrushSurfaceForDisplay(RenderQueue& queue, const TextureHandle& surface,
                                      const AffineTransform& surfaceGeometryMat, const AffineTransform& surfaceToScreen,
                                      const AffineTransform& projection, float opacity, BlendMode blendMode,
                                      TextureFilteringMode textureFiltering);
    // The hover mark's outline, between strokes.
    void drawHoverPreview(RenderQueue& queue, float opacity, const AffineTransform& surfaceToScreen,
                          const AffineTransform& projection);
    // The surface, captured, composited plainly (normal, opacity 1) through mvp.
    void pushSurfaceComposite(const TextureHandle& surface, RenderQueue& queue, const AffineTransform& mvp,
                              TextureFilteringMode textureFiltering);
    // The display of one context's stroke, appended to nodes: its stroke texture (in a group under
    // its predicted marks when it has any) or, without one, its predicted marks alone.
    void pushStrokeForDisplay(SingleBrushContext& context, const StrokeDisplaySpace& space,
                              const StrokeDisplayOptions& options, std::vector<AnyRenderNode>& nodes);
    // The outline of the primary brush's shape at the mark, turned and mirrored like its stamp.
    void pushSurfaceDisplayNodes(const BrushMark& mark, RenderQueue& queue, const AffineTransform& surfaceToClip,
                                 float opacity);

private:
    // The surface pixels a context's display shows: its stamped marks and its predicted ones.
    [[nodiscard]] Rect displayedArea(const SingleBrushContext& context) const;

    Brush& mBrush;
};

}  // namespace pemlark
