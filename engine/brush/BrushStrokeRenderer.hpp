#pragma once
// The GPU side of a Brush: the shape atlas of each context, the stamping of new marks into the
// stroke textures or the surface, the commit of the stroke textures into the surface, and the
// live display of a stroke. The Brush holds one and calls it on its own thread; it only records
// render nodes, which run later on the rendering queue.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/render/BlendMode.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class Brush;
class RenderQueue;
class SingleBrushContext;
class Texture;
class TextureHandle;
struct BrushMark;
enum class TextureFilteringMode : uint8_t;

class BrushStrokeRenderer {
public:
    virtual ~BrushStrokeRenderer() = default;

    // Keeps the context's shape atlas while it matches the surface's flips and the context's shape
    // flips and anti-aliasing, else lays out a new one and marks it for rendering.
    virtual void updateShapeAtlas(const Brush& brush, SingleBrushContext& context) = 0;
    // Lays out the context's shape atlas when it has none.
    virtual void ensureShapeAtlas(const Brush& brush, SingleBrushContext& context) = 0;
    // The size of the quad a mark is stamped as, from the context's atlas.
    [[nodiscard]] virtual Float2 markGeometrySize(const SingleBrushContext& context, const BrushMark& mark) const = 0;

    // Records the stamping of the marks made since the last call.
    virtual void renderBrushStroke(Brush& brush, RenderQueue& queue) = 0;
    // Records the composite of every context's stroke texture into region of the surface, with the
    // given blend mode, and the release of the surface hold the caller took for it.
    virtual void commitStroke(Brush& brush, RenderQueue& queue, const std::shared_ptr<Texture>& surface,
                              const IntRect& region, const TextureHandle& surfaceHandle, BlendMode blendMode) = 0;
    // Records the surface with the live stroke onto the current target in place of the layer.
    virtual void renderBrushSurfaceForDisplay(Brush& brush, RenderQueue& queue, const TextureHandle& surface,
                                              const AffineTransform& surfaceGeometryMat,
                                              const AffineTransform& surfaceToScreen,
                                              const AffineTransform& projection, float opacity, BlendMode blendMode,
                                              TextureFilteringMode textureFiltering) = 0;
    // Records the brush outline of one mark through surfaceToClip.
    virtual void pushSurfaceDisplayNodes(Brush& brush, const BrushMark& mark, RenderQueue& queue,
                                         const AffineTransform& surfaceToClip, float opacity) = 0;
};

}  // namespace pemlark
