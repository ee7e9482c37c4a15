#pragma once
// The effect that sharpens its target.
#include "engine/model/layers/effects/RenderEffectLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::sharpnessEffect> {
    float sharpness = 0;
};

class SharpnessEffect final : public RenderEffectLayer<LayerType::sharpnessEffect> {
public:
    explicit SharpnessEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // A sharpness of 0 or less.
    [[nodiscard]] bool isNoOp(RenderDataSet& renderData) const override;

    // The input sharpened into a new texture of its size; nothing at a strength of 0 or less.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    // A pixel layer target drawn in its own composite with the effect applied.
    [[nodiscard]] bool renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    float sharpness = 0.2f;
};

}  // namespace pemlark
