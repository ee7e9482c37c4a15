#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderNode.hpp"

namespace pemlark {

void AnimationClip::render(RenderQueue& queue, LayerRenderContext& context) const {
    LayerRenderUtils::renderMasked(
        data.animationLayerOrder, [this](const GUID& id) { return getLayer(id); }, queue,
        [&context](const BaseLayer& layer, RenderQueue& q) {
            LayerRenderUtils::renderLayerAndEffects(layer, context, nullptr, q);
        });

    if (!data.cameraLayer) return;
    const auto camera = layers[*data.cameraLayer];
    AnimationRenderContext* animation = context.animationRenderContext;
    if (!camera || !animation || animation->renderMode != RenderMode::editing || animation->inSymbol) return;
    animation->renderVisualizationOverlays = true;
    if (animation->renderOverride && animation->replaces(*camera))
        LayerRenderUtils::renderLayerAndEffects(*camera, context, nullptr, queue, animation->renderOverride->render);
    else
        LayerRenderUtils::renderLayerAndEffects(*camera, context, nullptr, queue);
    animation->renderVisualizationOverlays = false;
}

}  // namespace pemlark
