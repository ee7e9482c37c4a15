#include "engine/model/renderdata/LayerRenderContext.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <cmath>

namespace pemlark {

BoundsQueryContext::BoundsQueryContext(const AnimationClip& clip_, RenderDataSet& renderData_, GUID projectId_)
    : clip(&clip_), renderData(&renderData_), projectId(std::move(projectId_)), parentClipIds{clip_.id()} {}

bool isRenderEffect(LayerType type) {
    const auto raw = static_cast<int64_t>(type);
    return (raw >= 100 && raw <= 106) || type == LayerType::meshEffect || type == LayerType::perspectiveEffect ||
           type == LayerType::warpEffect || type == LayerType::strokeEffect;
}

Rect calculateWorldBoundsWithEffects(BoundsQueryContext& context, const BaseLayer& layer, bool worldSpace,
                                     const std::optional<AffineTransform>& concatenatedWith) {
    RenderDataSet& set = *context.renderData;
    if (!set.effects() || !layer.effects || layer.effects->empty()) {
        if (!worldSpace) return layer.calculateBounds(context);
        return layer.calculateBoundsInWorldSpace(context, concatenatedWith).value_or(Rect{});
    }
    Rect b = layer.calculateBounds(context);
    const AffineTransform layerToWorld = layer.getLocalToWorld(set);
    const EffectOutputBoundsQueryContext q{layerToWorld, 1.0f, &set};
    for (const GUID& id : *layer.effects) {
        const std::shared_ptr<BaseLayer> effect = context.clip->layers[id];
        if (!effect || !isRenderEffect(effect->type()) || !effect->visible) continue;
        const Rect out = effect->effectOutputBounds(b, q);
        const float x0 = std::floor(out.origin.x), y0 = std::floor(out.origin.y);
        b = Rect(x0, y0, std::ceil(out.origin.x + out.size.x) - x0, std::ceil(out.origin.y + out.size.y) - y0);
    }
    if (!worldSpace) return b;
    return b.aabbAfterTransform(concatenatedWith * layerToWorld);
}

}  // namespace pemlark
