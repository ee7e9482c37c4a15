#pragma once
// The effect that prints its target as halftone dots.
#include "engine/model/layers/effects/RenderEffectLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::halftoneEffect> {
    float cellSize = 0;
    float rotation = 0;
    float bleed = 0;
};

class HalftoneEffect final : public RenderEffectLayer<LayerType::halftoneEffect> {
public:
    explicit HalftoneEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    // The input as halftone dots in a new texture of its size; nothing at a cell size of 0 or less.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    // A pixel layer target drawn in its own composite with the effect applied.
    [[nodiscard]] bool renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    float cellSize = 10;
    float rotation = 0;  // radians
    float bleed = 0.7f;
};

}  // namespace pemlark
