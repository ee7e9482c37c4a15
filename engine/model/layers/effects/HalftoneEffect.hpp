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

    float cellSize = 10;
    float rotation = 0;  // radians
    float bleed = 0.7f;
};

}  // namespace pemlark
