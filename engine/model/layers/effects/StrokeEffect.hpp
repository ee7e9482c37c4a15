#pragma once
// The effect that strokes the outline of its target's content.
#include "engine/foundation/Color.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/layers/effects/RenderEffectLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::strokeEffect> {
    float width = 0;
    StrokeAlignment alignment = StrokeAlignment::outside;
    RGBAColor color = RGBAColor::black;
    bool antialias = true;
};

class StrokeEffect final : public RenderEffectLayer<LayerType::strokeEffect> {
public:
    explicit StrokeEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Grown by the band's reach outside the content (one unit of margin when antialiased).
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    // A width of 0 or less or a colour of alpha 0 or less.
    [[nodiscard]] bool isNoOp(RenderDataSet& renderData) const override;

    // The input copied with the band's margin and stroked there.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    float width = 5;
    StrokeAlignment alignment = StrokeAlignment::outside;
    RGBAColor color = RGBAColor::black;
    bool antialias = true;
};

}  // namespace pemlark
