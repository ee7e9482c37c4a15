// The image effects' render passes, from their render data, and the direct path by which the
// colour effects draw a pixel layer target inside its own composite.
#include "engine/effects/ImageEffectPasses.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"

namespace pemlark {
namespace {

// Bundles the input texture with the size, scale and pixel format of the context, so that every
// effect hands its pass the same description of the input.
effects::PassInput passInput(const std::shared_ptr<SizedFutureTextureHandle>& input, const EffectRenderContext& c) {
    return {input, c.logicalInputSize, c.rasterizationScale, c.pixelFormat};
}

// Reads the effect's evaluated fields from the set under the effect's own id, not the id of the
// layer it is applied to. An effect with no entry yet gets one with default values.
template <class E>
typename E::RenderData renderDataOf(const E& effect, RenderDataSet& set) {
    // The lambda returns the data by value, so the caller works on a copy that stays valid after
    // the access ends and does not follow later changes to the set.
    return set.withRenderData<typename E::RenderData>(effect.id(), [](typename E::RenderData& d) { return d; });
}

// A pixel layer drawn by its own render with the effects in its composite; false for any other
// target.
bool renderPixelLayerDirectly(const BaseLayer& target, RenderQueue& queue, const LayerRenderContext& context,
                              const LayerRenderOverrideContext* overrides, const CompositeEffectProps& effects) {
    // A null here means the target is no pixel layer; false is returned before anything is
    // recorded, so the caller can still take another path.
    const auto* pixel = layerAs<PixelLayer>(&target);
    if (!pixel) return false;
    pixel->renderWithEffects(context, overrides, queue, effects);
    return true;
}

}  // namespace

// The radius comes from the render data because it can be keyframed or modified for the frame;
// clipToBounds has no property reference and is read from the effect itself.
std::shared_ptr<SizedFutureTextureHandle> GaussianBlurEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                     RenderQueue& queue,
                                                                     const EffectRenderContext& context) const {
    // The render methods dereference context.renderData without a test, so the caller must provide
    // a set. The direct path further down does test for it and returns false.
    const RenderData d = renderDataOf(*this, *context.renderData);
    return effects::gaussianBlur(passInput(input, context), queue, d.radius, clipToBounds);
}

std::shared_ptr<SizedFutureTextureHandle> DropShadowEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const {
    const RenderData d = renderDataOf(*this, *context.renderData);
    // Radius and offset are first turned into a geometry, using the rasterization scale,
    // inGlobalSpace and the layer's transform to world. The pass itself gets only that result, so
    // a change to how the offset is interpreted belongs in this step.
    const effects::ShadowGeometry shadow = effects::dropShadowGeometry(d.radius, d.offset, context.rasterizationScale,
                                                                       inGlobalSpace, context.layerToWorld);
    // The shadow colour is an RGBColor without alpha, which is why the opacity travels beside it.
    return effects::dropShadow(passInput(input, context), queue, shadow, d.color, d.opacity);
}

std::shared_ptr<SizedFutureTextureHandle> StrokeEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                               RenderQueue& queue, const EffectRenderContext& context) const {
    const RenderData d = renderDataOf(*this, *context.renderData);
    // The stroke colour is an RGBAColor and carries its own alpha, so no separate opacity is
    // passed as it is for the shadow.
    return effects::stroke(passInput(input, context), queue, d.width, d.alignment, d.color, d.antialias);
}

std::shared_ptr<SizedFutureTextureHandle> PixelateEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                 RenderQueue& queue,
                                                                 const EffectRenderContext& context) const {
    // Only the cell size is evaluated per frame; the pivot is a plain field of the effect.
    return effects::pixelate(passInput(input, context), queue, renderDataOf(*this, *context.renderData).cellSize, pivot);
}

std::shared_ptr<SizedFutureTextureHandle> AdjustmentsEffect::render(
    const std::shared_ptr<SizedFutureTextureHandle>& input, RenderQueue& queue, const EffectRenderContext& context) const {
    const RenderData d = renderDataOf(*this, *context.renderData);
    // All four values come from one copy of the render data, so they belong to the same
    // evaluation. The direct path below passes the same four in the same order.
    return effects::adjustments(passInput(input, context), queue, d.hue, d.saturation, d.brightness, d.contrast);
}

std::shared_ptr<SizedFutureTextureHandle> SharpnessEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                  RenderQueue& queue,
                                                                  const EffectRenderContext& context) const {
    return effects::sharpness(passInput(input, context), queue, renderDataOf(*this, *context.renderData).sharpness);
}

std::shared_ptr<SizedFutureTextureHandle> HalftoneEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                 RenderQueue& queue,
                                                                 const EffectRenderContext& context) const {
    const RenderData d = renderDataOf(*this, *context.renderData);
    // The direct path below must keep this order too: cell size, rotation, bleed.
    return effects::halftone(passInput(input, context), queue, d.cellSize, d.rotation, d.bleed);
}

std::shared_ptr<SizedFutureTextureHandle> ChromaKeyEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                  RenderQueue& queue,
                                                                  const EffectRenderContext& context) const {
    const RenderData d = renderDataOf(*this, *context.renderData);
    // Threshold and feathering do not reach the pass as they are; they are folded into one
    // tolerance value first, so both must be read from the same render data.
    return effects::chromaKey(passInput(input, context), queue, d.keyColor,
                              effects::chromaKeyTolerance(d.threshold, d.feathering));
}

// Direct path: the render data as it stands, with no test of its values.

bool PixelateEffect::renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                    const LayerRenderOverrideContext* overrides) const {
    // Both tests come before the render data is touched: a target of another type adds no entry to
    // the set, and a missing set gives false instead of being dereferenced.
    if (layer.type() != LayerType::pixel || !context.renderData) return false;
    CompositeEffectProps props;
    // The cell size is stored as int64_t and the composite gets it as a float, which holds whole
    // numbers exactly up to 16777216. The pivot is taken from the effect, as in render.
    props.pixelate = CompositePixelateProps{float(renderDataOf(*this, *context.renderData).cellSize), pivot};
    return renderPixelLayerDirectly(layer, queue, context, overrides, props);
}

bool AdjustmentsEffect::renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                       const LayerRenderOverrideContext* overrides) const {
    if (layer.type() != LayerType::pixel || !context.renderData) return false;
    const RenderData d = renderDataOf(*this, *context.renderData);
    CompositeEffectProps props;
    // Only the adjustments member is filled in; the other effects in props stay as constructed, so
    // one call applies this effect alone.
    props.adjustments = CompositeAdjustmentProps{d.hue, d.saturation, d.brightness, d.contrast};
    return renderPixelLayerDirectly(layer, queue, context, overrides, props);
}

bool SharpnessEffect::renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                     const LayerRenderOverrideContext* overrides) const {
    if (layer.type() != LayerType::pixel || !context.renderData) return false;
    CompositeEffectProps props;
    // Render data is read straight into the properties because a single field is needed; render
    // uses the same field, so both paths draw with the same sharpness.
    props.sharpness = CompositeSharpnessProps{renderDataOf(*this, *context.renderData).sharpness};
    return renderPixelLayerDirectly(layer, queue, context, overrides, props);
}

bool HalftoneEffect::renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                    const LayerRenderOverrideContext* overrides) const {
    if (layer.type() != LayerType::pixel || !context.renderData) return false;
    const RenderData d = renderDataOf(*this, *context.renderData);
    CompositeEffectProps props;
    // The fields are given by position, so their order must match the members of
    // CompositeHalfToneProps.
    props.halftone = CompositeHalfToneProps{d.cellSize, d.rotation, d.bleed};
    return renderPixelLayerDirectly(layer, queue, context, overrides, props);
}

}  // namespace pemlark
