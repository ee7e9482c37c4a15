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

    float sharpness = 0.2f;
};

}  // namespace pemlark
