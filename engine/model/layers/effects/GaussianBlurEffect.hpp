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

    // Clipped: blurred in place. Else copied with a margin of the radius and blurred there.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    float radius = 20;
    bool clipToBounds = false;
};

}  // namespace pemlark
