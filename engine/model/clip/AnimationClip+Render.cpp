/*
 * Queues a clip's layers in their stored order and then the camera's own drawing, so the camera
 * lands after the layers. A caller that queues the order in parts has to ask for the camera
 * separately.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderNode.hpp"

#include <algorithm>
#include <span>

namespace pemlark {

void AnimationClip::render(RenderQueue& queue, LayerRenderContext& context) const {
    renderLayers(queue, context, 0, data.animationLayerOrder.size());
    renderCamera(queue, context);
}

void AnimationClip::renderLayers(RenderQueue& queue, LayerRenderContext& context, size_t begin, size_t end) const {
    const std::span<const GUID> order(data.animationLayerOrder);
    // The end is clamped, so a caller may pass too large a one: with four layers, 1 to 9 queues
    // the last three.
    end = std::min(end, order.size());
    if (begin >= end) return;
    LayerRenderUtils::renderMasked(
        order.subspan(begin, end - begin), [this](const GUID& id) { return getLayer(id); }, queue,
        [&context](const BaseLayer& layer, RenderQueue& q) {
            LayerRenderUtils::renderLayerAndEffects(layer, context, nullptr, q);
        });
}

void AnimationClip::renderCamera(RenderQueue& queue, LayerRenderContext& context) const {
    if (!data.cameraLayer) return;
    const auto camera = layers[*data.cameraLayer];
    AnimationRenderContext* animation = context.animationRenderContext;
    // The camera is drawn only while editing this clip directly, not inside a symbol.
    if (!camera || !animation || animation->renderMode != RenderMode::editing || animation->inSymbol) return;
    // Raised for the camera alone and lowered afterwards, so that layers queued later with the
    // same context do not see it.
    animation->renderVisualizationOverlays = true;
    if (animation->renderOverride && animation->replaces(*camera))
        LayerRenderUtils::renderLayerAndEffects(*camera, context, nullptr, queue, animation->renderOverride->render);
    else
        LayerRenderUtils::renderLayerAndEffects(*camera, context, nullptr, queue);
    animation->renderVisualizationOverlays = false;
}

}  // namespace pemlark
