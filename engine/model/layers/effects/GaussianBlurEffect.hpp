#pragma once
// The effect that blurs its target.
#include "engine/model/layers/effects/RenderEffectLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::gaussianBlurEffect> {
    float radius = 0;
};

class GaussianBlurEffect final : public RenderEffectLayer<LayerType::gaussianBlurEffect> {
public:
    explicit GaussianBlurEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Grown by the radius times the scale, unless clipped to the input's bounds.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    // A radius of 0 or less.
    [[nodiscard]] bool isNoOp(RenderDataSet& renderData) const override;

    float radius = 20;
    bool clipToBounds = false;
};

}  // namespace pemlark
