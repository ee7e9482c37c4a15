#pragma once
// The effect that adjusts its target's hue, saturation, brightness and contrast.
#include "engine/model/layers/effects/RenderEffectLayer.hpp"

#include <memory>

namespace pemlark {

template <>
struct KindRenderData<LayerType::adjustmentsEffect> {
    float hue = 0;
    float saturation = 0;
    float brightness = 0;
    float contrast = 0;
};

class AdjustmentsEffect final : public RenderEffectLayer<LayerType::adjustmentsEffect> {
public:
    explicit AdjustmentsEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // All four values exactly 0.
    [[nodiscard]] bool isNoOp(RenderDataSet& renderData) const override;
    // Adjusts the input in place, restoring the current target after; returns the input.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;

    // A pixel layer target drawn in its own composite with the effect applied.
    [[nodiscard]] bool renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    float hue = 0;
    float saturation = 0;
    float brightness = 0;
    float contrast = 0;
};

}  // namespace pemlark
