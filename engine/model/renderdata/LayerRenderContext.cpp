/*
 * Measures and hit-tests a layer as its render effects leave it. Both queries share one chain, in
 * which the output bounds of each effect become the input bounds of the next. Measuring takes the
 * end of that chain, while hit testing walks it backwards from the world point to the layer's own
 * content. A set or layer without effects skips the chain and answers from the layer itself.
 */
#include "engine/model/renderdata/LayerRenderContext.hpp"

#include "engine/foundation/PointPreimage.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <cmath>

namespace pemlark {

BoundsQueryContext::BoundsQueryContext(const AnimationClip& clip_, RenderDataSet& renderData_, GUID projectId_)
    : clip(&clip_), renderData(&renderData_), projectId(std::move(projectId_)), parentClipIds{clip_.id()} {}

bool isRenderEffect(LayerType type) {
    const auto raw = static_cast<int64_t>(type);
    // A kind numbered from 100 to 106 counts by its value alone; one outside that range must be
    // named here.
    return (raw >= 100 && raw <= 106) || type == LayerType::meshEffect || type == LayerType::perspectiveEffect ||
           type == LayerType::warpEffect || type == LayerType::strokeEffect;
}

namespace {

// The layer's visible render effects in order, each with the bounds of its input (the layer's
// own bounds grown by the effects before it, each snapped outwards to whole units), and the
// bounds of the last one's output.
struct EffectChain {
    std::vector<std::pair<std::shared_ptr<BaseLayer>, Rect>> effects;
    Rect output;
};

// layer.effects must hold a list, since it is dereferenced unchecked; both callers return earlier
// when it is missing or empty.
EffectChain effectChainOf(BoundsQueryContext& context, const BaseLayer& layer, const EffectOutputBoundsQueryContext& q) {
    EffectChain chain{{}, layer.calculateBounds(context)};
    for (const GUID& id : *layer.effects) {
        std::shared_ptr<BaseLayer> effect = context.clip->layers[id];
        if (!effect || !isRenderEffect(effect->type()) || !effect->visible) continue;
        const Rect out = effect->effectOutputBounds(chain.output, q);
        // Stores the bounds before this effect, so it must run before chain.output is replaced
        // below.
        chain.effects.emplace_back(std::move(effect), chain.output);
        // Origin and far edge are rounded separately: x 1.3 with width 4.2 ends at 5.5, so the
        // result starts at 1 and is 5 wide.
        const float x0 = std::floor(out.origin.x), y0 = std::floor(out.origin.y);
        chain.output = Rect(x0, y0, std::ceil(out.origin.x + out.size.x) - x0, std::ceil(out.origin.y + out.size.y) - y0);
    }
    return chain;
}

}  // namespace

Rect calculateWorldBoundsWithEffects(BoundsQueryContext& context, const BaseLayer& layer, bool worldSpace,
                                     const std::optional<AffineTransform>& concatenatedWith) {
    RenderDataSet& set = *context.renderData;
    if (!set.effects() || !layer.effects || layer.effects->empty()) {
        if (!worldSpace) return layer.calculateBounds(context);
        return layer.calculateBoundsInWorldSpace(context, concatenatedWith).value_or(Rect{});
    }
    const AffineTransform layerToWorld = layer.getLocalToWorld(set);
    const Rect b = effectChainOf(context, layer, {layerToWorld, 1.0f, &set}).output;
    if (!worldSpace) return b;
    return b.aabbAfterTransform(concatenatedWith * layerToWorld);
}

bool isPointInsideWithEffects(BoundsQueryContext& context, const BaseLayer& layer, Float2 pointInWorldSpace) {
    RenderDataSet& set = *context.renderData;
    if (!set.effects() || !layer.effects || layer.effects->empty()) return layer.isPointInside(pointInWorldSpace, context);
    const AffineTransform layerToWorld = layer.getLocalToWorld(set);
    const EffectOutputBoundsQueryContext q{layerToWorld, 1.0f, &set};
    const EffectChain chain = effectChainOf(context, layer, q);
    const std::optional<PointPreimage> at = PointPreimage::of(layerToWorld, pointInWorldSpace);
    if (!at) return false;
    // Squashed onto a line: the box of what the effects draw stands for their drawing on it.
    if (at->along) return at->meets(chain.output);
    Float2 p = at->point;
    // p is in the layer's local space here, and each effect needs the same input bounds it was
    // measured with.
    for (auto it = chain.effects.rbegin(); it != chain.effects.rend(); ++it) {
        const std::optional<Float2> source = it->first->effectInputPoint(p, it->second, q);
        if (!source) return false;
        p = *source;
    }
    // The layer's own test expects a world point, so the traced point goes back through
    // layerToWorld.
    return layer.isPointInside(layerToWorld * p, context);
}

}  // namespace pemlark
