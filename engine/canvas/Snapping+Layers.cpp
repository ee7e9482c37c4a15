// The snapping targets of the other layers and of the canvas, in screen space.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

namespace pemlark {

namespace {

// Touching counts as inside.
bool liesWhollyOutside(const Rect& r, float width, float height) {
    return r.maxX() < 0 || r.minX() > width || r.maxY() < 0 || r.minY() > height;
}

}  // namespace

// Layers are added before the canvas, so a layer's edge wins when both lie within the threshold.
void SnappingContext::addLayerAndCanvasEdges(SnappingEditor& animationEditor,
                                             const std::unordered_set<GUID>& excludedLayers) {
    const std::shared_ptr<Canvas> canvas = animationEditor.canvas();
    if (!canvas) return;
    const float width = static_cast<float>(canvas->size().x), height = static_cast<float>(canvas->size().y);
    const Rect visible(0, 0, width, height);
    // The right-hand transform applies first: world to canvas, then canvas to screen.
    const AffineTransform worldToScreen = canvas->canvasToScreen() * canvas->worldToCanvas();

    // Without a complete query context only the layers are skipped; the canvas's own edges are
    // still added below.
    if (std::optional<BoundsQueryContext> context = animationEditor.boundsQueryContext();
        context && context->clip && context->renderData && context->services) {
        const std::vector<GUID> layers = context->renderData->getVisibleContentLayers(*context->services, context->projectId);
        for (const GUID& id : layers) {
            const std::shared_ptr<BaseLayer> layer = context->clip->getLayer(id);
            if (!layer || layer->type() == LayerType::transform || excludedLayers.contains(id)) continue;
            const std::optional<Rect> bounds = layer->calculateBoundsInWorldSpace(*context, worldToScreen);
            // Only a box collapsed to a point is dropped. One of 0 by 40 still has a length to
            // align with and is kept.
            if (!bounds || (bounds->width() == 0 && bounds->height() == 0)) continue;
            if (liesWhollyOutside(*bounds, width, height)) continue;
            addEdgesFromRect(*bounds);
        }
    }

    const Rect& base = canvas->baseWorldBounds();
    if (base == Rect::zero) return;
    // The edges come from the axis-aligned box around the transformed canvas, so a rotated canvas
    // does not offer its tilted sides: a 100 by 100 square turned by 45° gives a box about 141
    // wide.
    const Rect onScreen = base.aabbAfterTransform(worldToScreen);
    if (onScreen.overlaps(visible)) addEdgesFromRect(onScreen);
}

}  // namespace pemlark
